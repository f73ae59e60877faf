// The log: lines appended to "log.txt" in the working directory, only when
// that file exists. The main thread opens, writes and closes the file for
// every call; other threads queue their lines, which the main thread writes
// before its next line, in the order they were queued. A main-thread line
// may come in several calls: the queue waits until it is complete, so that
// no line of another thread lands inside it.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frontend.h"
#include "platform/platform.h"

namespace {

constexpr int LOG_LINE = 256;
constexpr int LOG_CLOSED = -1;
constexpr int LOG_OFF = -2;  // no "log.txt": logging is off for the rest of the run

struct log_node {
    char text[LOG_LINE];
    log_node *next;
};

// Other threads push their lines onto this stack with a compare-and-swap;
// the main thread takes the whole stack with one exchange and writes it
// oldest first.
std::atomic<log_node *> log_queue{nullptr};
std::atomic<int> log_fd{LOG_CLOSED};
int log_lines;
bool log_line_start = true;  // the main thread's text so far ends a line

void log_write(int fd, const char *text)
{
    plat_io_write(fd, text, (u32)std::strlen(text));
    log_lines++;
}

// The queued lines, oldest first.
log_node *take_queue(void)
{
    log_node *newest = log_queue.exchange(nullptr);
    log_node *oldest = nullptr;
    while (newest) {
        log_node *next = newest->next;
        newest->next = oldest;
        oldest = newest;
        newest = next;
    }
    return oldest;
}

void free_nodes(log_node *n)
{
    while (n) {
        log_node *next = n->next;
        std::free(n);
        n = next;
    }
}

}  // namespace

// Set by psp_init, read by every thread that logs.
std::atomic<int> main_thread_id;

void log_printf(const char *fmt, ...)
{
    if (log_fd == LOG_OFF) return;
    char line[LOG_LINE];
    va_list ap;
    va_start(ap, fmt);
    const int length = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);

    if (plat_thread_self() != main_thread_id) {
        log_node *node = static_cast<log_node *>(std::malloc(sizeof(log_node)));
        if (!node) return;
        std::memcpy(node->text, line, sizeof line);
        node->next = log_queue.load();
        while (!log_queue.compare_exchange_weak(node->next, node)) {
        }
        return;
    }

    int fd = plat_io_open("log.txt", PLAT_O_WRONLY | PLAT_O_APPEND, 0);
    if (fd < 0) {
        if (log_lines == 0) {
            log_fd = LOG_OFF;
            free_nodes(take_queue());
        }
        return;
    }
    log_fd = fd;
    if (log_line_start && log_queue.load()) {
        log_node *queued = take_queue();
        plat_delay_us(1000);
        for (log_node *n = queued; n; n = n->next) log_write(fd, n->text);
        free_nodes(queued);
    }
    log_write(fd, line);
    // A line cut to LOG_LINE bytes counts as ended.
    if (length >= LOG_LINE) log_line_start = true;
    else if (length > 0) log_line_start = line[length - 1] == '\n';
    plat_io_close(fd);
    log_fd = LOG_CLOSED;
}
