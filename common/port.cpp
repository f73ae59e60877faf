// The message helpers over the port's notice and menu texts.

#include "common/port.h"

#include <cstdarg>
#include <cstdio>

void notice(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(notice_msg, sizeof notice_msg, fmt, ap);
    va_end(ap);
    notice_timestamp();
}

void set_error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(menu_error_msg, sizeof menu_error_msg, fmt, ap);
    va_end(ap);
}
