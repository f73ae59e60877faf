// The opcode jump table: every registered form stores its handler at exactly
// its opwords, and the counts of a complete table hold per instruction, per
// opword line and in total.
//
// The handler families are built one by one. A family row below is checked
// as soon as any handler of it is registered; a line's counts are checked
// once every row of that line is; the totals once every row is. Until then
// those checks report what is still pending. When the last family lands,
// set kEveryFamilyLanded to true: from then on a pending row is a failure.

#include <gtest/gtest.h>

#include <map>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/m68k/ops.h"

namespace {

// With false, missing families and incomplete lines are only printed and the totals test is
// skipped. Families in kLandedFamilies and lines in kLandedLines fail on a loss with either
// setting.
constexpr bool kEveryFamilyLanded = true;

// One expected family. The pattern selects records by name, and count() then measures handlers and
// opwords in the table itself, so both numbers describe what dispatch really holds and not what
// the records claim.
struct family_row {
    // Compared as a string with the entries of kLandedFamilies, so a label changed here has to
    // change there too.
    const char *label;
    const char *pattern; // handler names of the row
    // Distinct handler functions, not opwords: DIVU has 13, one per source mode, with (A7)+ and
    // -(A7) counted as modes of their own.
    int handlers;
    // Table slots that lead to those handlers. For DIVU these are 8 data registers times 53 source
    // encodings (six register modes of 8, plus 5 single ones), which gives 424.
    int opwords;
    unsigned lines; // bit n: the row's opwords lie in line n
};

// Mask bit for opword line n, the top four bits of an opword: L(0xe) is 0x4000. Masks are combined
// with | and tested with &.
constexpr unsigned L(int n) { return 1u << n; }

#define CC14 "(hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le)"
// All 16 conditions, for DBcc and Scc, where t and f are real forms: DBcc has 16 times 8
// registers, 128 opwords.
#define CC16 "(t|f|hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le)"
// Expands to two rows, so one use adds two elements to the array. The register row has 3 sizes
// times 2 count sources, each with 64 opwords: 384. The memory row is word only: three modes of 8
// registers, (An)+ and -(An) with 7 each because A7 has its own handlers, and four single opwords,
// 24 + 14 + 4 = 42.
#define SHIFT(m)                                                                                                \
    {m " register", "op_" m "_[bwl]_(q|dn)_dn", 6, 384, L(0xe)},                                               \
        {m " memory", "op_" m "_w_(aind|ainc|adec|ad16|ad8x|aw|al|a7inc|a7dec)", 9, 42, L(0xe)}

// Every instruction form of the MC68000 and its handlers and opwords.
const family_row rows[] = {
    // Status register and system instructions.
    {"line A", "op_aline", 1, 4096, L(0xa)},
    {"line F", "op_fline", 1, 4096, L(0xf)},
    {"TRAP", "op_trap", 1, 16, L(4)},
    {"TRAPV", "op_trapv", 1, 1, L(4)},
    {"RTE", "op_rte", 1, 1, L(4)},
    {"STOP", "op_stop", 1, 1, L(4)},
    {"RESET", "op_reset", 1, 1, L(4)},
    {"MOVE USP", "op_move_(to|from)_usp", 2, 16, L(4)},
    {"MOVE to SR", "op_move_to_sr_.*", 13, 53, L(4)},
    {"ANDI to SR", "op_andi_sr", 1, 1, L(0)},
    {"EORI to SR", "op_eori_sr", 1, 1, L(0)},
    {"ORI to SR", "op_ori_sr", 1, 1, L(0)},
    // Branches, jumps and subroutines.
    {"BRA.S", "op_bra_s", 1, 255, L(6)},
    {"BRA.W", "op_bra_w", 1, 1, L(6)},
    {"BSR.S", "op_bsr_s", 1, 255, L(6)},
    {"BSR.W", "op_bsr_w", 1, 1, L(6)},
    {"Bcc.S", "op_b" CC14 "_s", 14, 3570, L(6)},
    {"Bcc.W", "op_b" CC14 "_w", 14, 14, L(6)},
    {"DBcc", "op_db" CC16, 16, 128, L(5)},
    {"JMP", "op_jmp_.*", 7, 28, L(4)},
    {"JSR", "op_jsr_.*", 7, 28, L(4)},
    {"RTS", "op_rts", 1, 1, L(4)},
    {"RTR", "op_rtr", 1, 1, L(4)},
    // DIVU, DIVS, CHK.
    {"DIVU", "op_divu_.*", 13, 424, L(8)},
    {"DIVS", "op_divs_.*", 13, 424, L(8)},
    {"CHK", "op_chk_.*", 13, 424, L(4)},
    // Immediate operations.
    {"ORI", "op_ori_[bwl]_.*", 30, 150, L(0)},
    {"ANDI", "op_andi_[bwl]_.*", 30, 150, L(0)},
    {"SUBI", "op_subi_[bwl]_.*", 30, 150, L(0)},
    {"ADDI", "op_addi_[bwl]_.*", 30, 150, L(0)},
    {"EORI", "op_eori_[bwl]_.*", 30, 150, L(0)},
    {"CMPI", "op_cmpi_[bwl]_.*", 30, 150, L(0)},
    {"ORI to CCR", "op_ori_ccr", 1, 1, L(0)},
    {"ANDI to CCR", "op_andi_ccr", 1, 1, L(0)},
    {"EORI to CCR", "op_eori_ccr", 1, 1, L(0)},
    // Bit operations and MOVEP.
    {"BTST", "op_btst_.*", 25, 476, L(0)},
    {"BCHG", "op_bchg_.*", 20, 450, L(0)},
    {"BCLR", "op_bclr_.*", 20, 450, L(0)},
    {"BSET", "op_bset_.*", 20, 450, L(0)},
    {"MOVEP", "op_movep_.*", 4, 256, L(0)},
    // MOVE and MOVEA, by size (MOVE: 410 / 8,750; MOVEA: 28 / 976).
    {"MOVE.B", "op_move_b_.*", 130, 2650, L(1)},
    {"MOVE.W", "op_move_w_.*", 140, 3050, L(3)},
    {"MOVE.L", "op_move_l_.*", 140, 3050, L(2)},
    {"MOVEA.W", "op_movea_w_.*", 14, 488, L(3)},
    {"MOVEA.L", "op_movea_l_.*", 14, 488, L(2)},
    // Single-operand operations.
    {"NEGX", "op_negx_.*", 30, 150, L(4)},
    {"CLR", "op_clr_.*", 30, 150, L(4)},
    {"NEG", "op_neg_[bwl]_.*", 30, 150, L(4)},
    {"NOT", "op_not_.*", 30, 150, L(4)},
    {"TST", "op_tst_.*", 30, 150, L(4)},
    {"TAS", "op_tas_.*", 10, 50, L(4)},
    {"NBCD", "op_nbcd_.*", 10, 50, L(4)},
    {"EXT", "op_ext_[wl]", 2, 16, L(4)},
    {"SWAP", "op_swap", 1, 8, L(4)},
    // MOVEM.
    {"MOVEM", "op_movem_.*", 32, 140, L(4)},
    // Address, stack-frame and status moves.
    {"LEA", "op_lea_.*", 7, 224, L(4)},
    {"PEA", "op_pea_.*", 7, 28, L(4)},
    {"LINK", "op_link_.*", 2, 8, L(4)},
    {"UNLK", "op_unlk_.*", 2, 8, L(4)},
    {"NOP", "op_nop", 1, 1, L(4)},
    {"MOVE from SR", "op_move_from_sr_.*", 10, 50, L(4)},
    {"MOVE to CCR", "op_move_to_ccr_.*", 13, 53, L(4)},
    // Scc, ADDQ, SUBQ, MOVEQ.
    {"Scc", "op_s" CC16 "_.*", 160, 800, L(5)},
    {"ADDQ", "op_addq_.*", 32, 1328, L(5)},
    {"SUBQ", "op_subq_.*", 32, 1328, L(5)},
    {"MOVEQ", "op_moveq", 1, 2048, L(7)},
    // Lines 8 to E.
    {"OR", "op_or_[bwl]_.*", 66, 2280, L(8)},
    {"AND", "op_and_[bwl]_.*", 66, 2280, L(0xc)},
    {"SUB", "op_sub_[bwl]_.*", 68, 2408, L(9)},
    {"ADD", "op_add_[bwl]_.*", 68, 2408, L(0xd)},
    {"SUBA", "op_suba_.*", 28, 976, L(9)},
    {"ADDA", "op_adda_.*", 28, 976, L(0xd)},
    {"CMPA", "op_cmpa_.*", 28, 976, L(0xb)},
    {"CMP", "op_cmp_[bwl]_.*", 41, 1400, L(0xb)},
    {"CMPM", "op_cmpm_.*", 12, 192, L(0xb)},
    {"EOR", "op_eor_[bwl]_.*", 30, 1200, L(0xb)},
    {"SUBX", "op_subx_.*", 15, 384, L(9)},
    {"ADDX", "op_addx_.*", 15, 384, L(0xd)},
    {"SBCD", "op_sbcd_.*", 5, 128, L(8)},
    {"ABCD", "op_abcd_.*", 5, 128, L(0xc)},
    {"MULU", "op_mulu_.*", 13, 424, L(0xc)},
    {"MULS", "op_muls_.*", 13, 424, L(0xc)},
    {"EXG", "op_exg_.*", 3, 192, L(0xc)},
    SHIFT("asl"), SHIFT("asr"), SHIFT("lsl"), SHIFT("lsr"),
    SHIFT("roxl"), SHIFT("roxr"), SHIFT("rol"), SHIFT("ror"),
};

// Lines whose every family has landed, and families that have landed in
// lines still pending: they must stay so.
constexpr unsigned kLandedLines = L(0) | L(6) | L(0xa) | L(0xf);
// CountsOfEveryFamilyPresent reports a failure when a family named here has no record left. An
// entry takes effect only if it equals a row's label exactly.
const char *const kLandedFamilies[] = {"TRAP",       "TRAPV", "RTE", "STOP", "RESET", "MOVE USP",
                                       "MOVE to SR", "DBcc",  "JMP", "JSR",  "RTS",   "RTR",
                                       "DIVU",       "DIVS",  "CHK"};

// Per opword line: handlers other than op_illegal, their opwords, and the
// opwords left on op_illegal.
struct line_row {
    // The opwords and illegal fields of a line must add up to 4096, the size of a line;
    // FamilyRowsAddUpToTheTotals checks this.
    int handlers, opwords, illegal;
};
const line_row lines[16] = {
    {275, 2988, 1108}, {130, 2650, 1446}, {154, 3538, 558}, {154, 3538, 558}, {296, 1957, 2139}, {240, 3584, 512},
    {32, 4096, 0},     {1, 2048, 2048},   {97, 3256, 840},  {111, 3768, 328}, {1, 4096, 0},      {111, 3768, 328},
    {100, 3448, 648},  {111, 3768, 328},  {120, 3408, 688}, {1, 4096, 0},
};

// Name patterns: literal characters, ".*" (any run), "[bwl]" (one of) and
// "(hi|ls)" (one of the alternatives, not nested).
bool matches(const char *p, const char *s) {
    // The match covers the whole name: when the pattern ends, the name must end too. Without this
    // a pattern would also accept longer names that merely begin like it.
    if (!*p) return !*s;
    if (p[0] == '.' && p[1] == '*') {
        // Tries the rest of the pattern at each position, from the empty run up to the terminating
        // zero. The end itself has to be tried before giving up, so that a trailing ".*" can
        // match.
        for (const char *t = s;; t++) {
            if (matches(p + 2, t)) return true;
            if (!*t) return false;
        }
    }
    // Every '[' or '(' in a pattern needs its closing sign, because the result of strchr is used
    // without a test.
    if (*p == '[') {
        const char *end = std::strchr(p, ']');
        return *s && std::memchr(p + 1, *s, (size_t)(end - p - 1)) && matches(end + 1, s + 1);
    }
    // Each alternative is tried together with the rest of the pattern, so one that fits but leads
    // nowhere does not end the search. For "op_stop" against the Scc pattern, "t" fits, then "_"
    // meets "o", and no other alternative helps.
    if (*p == '(') {
        const char *end = std::strchr(p, ')');
        for (const char *alt = p + 1; alt < end;) {
            const char *bar = alt;
            while (bar < end && *bar != '|') bar++;
            // The alternative is not zero-terminated, hence the counted compare. strncmp stops at
            // the end of a short name, so s + n is used only when the name really has those n
            // characters.
            size_t n = (size_t)(bar - alt);
            if (std::strncmp(alt, s, n) == 0 && matches(end + 1, s + n)) return true;
            alt = bar + 1;
        }
        return false;
    }
    // A literal character. At the end of the name *s is zero and differs from *p, so the recursion
    // stops before it could step past the terminator.
    return *p == *s && matches(p + 1, s + 1);
}

// "op_" and lower-case words joined by single underscores.
bool follows_scheme(const std::string &name) {
    // The prefix test comes first for a reason: an empty name fails it, and back(), which needs a
    // non-empty string, is then not evaluated.
    if (name.rfind("op_", 0) != 0 || name.back() == '_' || name.find("__") != std::string::npos) return false;
    // Digits are allowed because mode tags such as ad16, ad8x and a7inc contain them.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Flattens the records of all families into one list. It holds pointers to the records, not
// copies, so the records must outlive the loop that collects them.
std::vector<const m68k_op *> registered() {
    std::vector<const m68k_op *> all;
    for (const m68k_family &f : m68k_families())
        for (const m68k_op &op : f.ops()) all.push_back(&op);
    return all;
}

// The tests on this fixture only read the table and the records, so one m68k_init for the whole
// suite is enough and their order does not matter.
class JumpTable : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { m68k_init(); }

    // Handlers and opwords of the table whose names match the row.
    static std::pair<int, int> count(const family_row &row) {
        // Keyed by handler, since the table stores function pointers and no names. The records
        // supply the link from a name pattern to the pointers to look for.
        std::map<m68k_handler, const char *> names;
        for (const m68k_op *op : registered())
            if (matches(row.pattern, op->name)) names[op->handler] = op->name;
        int handlers = 0, opwords = 0;
        std::set<m68k_handler> seen;
        // Walks the real table. A record whose opwords were all overwritten by another one still
        // matches the pattern but adds nothing here, so the loss shows up as a wrong count.
        for (m68k_handler h : m68k_jump_table) {
            if (!names.count(h)) continue;
            opwords++;
            // insert reports true only the first time a handler is seen, so each counts once
            // however many opwords it has.
            if (seen.insert(h).second) handlers++;
        }
        return {handlers, opwords};
    }
    // Asks the records and not the table: a single matching name makes the family present, and
    // from then on its full counts are demanded.
    static bool present(const family_row &row) {
        for (const m68k_op *op : registered())
            if (matches(row.pattern, op->name)) return true;
        return false;
    }
};

} // namespace

// Compares records and table in both directions: each opword a record covers must hold its
// handler, and each opword no record covers must hold op_illegal. The claims array carries the
// result of the first pass into the second.
TEST_F(JumpTable, EveryRecordHoldsExactlyItsOpwordsAndNamesAreUnique) {
    // Number of records covering each opword. It is needed besides the table comparison because
    // two overlapping records with the same handler would both pass that one.
    std::vector<int> claims(65536, 0);
    std::set<std::string> names;
    for (const m68k_op *op : registered()) {
        EXPECT_TRUE(follows_scheme(op->name)) << op->name;
        EXPECT_TRUE(names.insert(op->name).second) << "two records named " << op->name;
        // Lookup by name must lead back to the same handler, as SystemInstructionsAndEdgeOpwords
        // relies on it to resolve its expected names.
        EXPECT_EQ(m68k_find_handler(op->name), op->handler) << op->name;
        int covered = 0;
        for (u32 w = 0; w < 65536; w++) {
            if (!m68k_op_covers(*op, w)) continue;
            covered++;
            claims[w]++;
            EXPECT_EQ(m68k_jump_table[w], op->handler) << op->name << " lost opword " << std::hex << w;
        }
        // A record with contradictory match, mask or flags would pass the loop above without a
        // single comparison, so an empty result is a failure of its own.
        EXPECT_GT(covered, 0) << op->name << " covers no opword";
    }
    // No opword belongs to two forms (ILLEGAL is op_illegal's own record).
    for (u32 w = 0; w < 65536; w++) EXPECT_LE(claims[w], 1) << "opword " << std::hex << w << " claimed twice";
    // Every opword outside the records is op_illegal.
    for (u32 w = 0; w < 65536; w++) {
        if (!claims[w]) {
            EXPECT_EQ(m68k_jump_table[w], op_illegal) << std::hex << w;
        }
    }
}

// Spot checks with expectations written by hand. They catch a form whose match is wrong in the
// record and therefore equally wrong in the table, which the comparison of the two cannot show.
TEST_F(JumpTable, SystemInstructionsAndEdgeOpwords) {
    struct spot {
        u16 opword;
        const char *name;
    };
    // Assignments the form-by-form rule leaves open, and a few plain ones.
    const spot spots[] = {
        {0x4afc, "op_illegal"},        {0x4afb, "op_illegal"},        {0x4e74, "op_illegal"},
        {0x4e71, "op_nop"},            {0x4e57, "op_link_a7"},        {0x4e56, "op_link_an"},
        {0x4e5f, "op_unlk_a7"},        {0x6000, "op_bra_w"},          {0x60ff, "op_bra_s"},
        {0x6100, "op_bsr_w"},          {0x67ff, "op_beq_s"},          {0x101f, "op_move_b_a7inc_dn"},
        {0x1008, "op_illegal"},        {0x3008, "op_move_w_an_dn"},   {0x1040, "op_illegal"},
        {0x7100, "op_illegal"},        {0x7000, "op_moveq"},          {0x70ff, "op_moveq"},
        {0xc140, "op_exg_dn_dn"},      {0xc180, "op_illegal"},        {0xc188, "op_exg_dn_an"},
        {0x0108, "op_movep_w_ad16_dn"}, {0x0800, "op_btst_l_imm_dn"}, {0x083c, "op_illegal"},
        {0x013c, "op_btst_b_dn_imm"},  {0x003c, "op_ori_ccr"},        {0x043c, "op_illegal"},
        {0x0c3a, "op_illegal"},        {0x4a48, "op_illegal"},        {0x4c98, "op_movem_w_ainc_list"},
        {0x4ca0, "op_illegal"},        {0xe8c0, "op_illegal"},        {0xe0d0, "op_asr_w_aind"},
        {0xa123, "op_aline"},          {0xf123, "op_fline"},          {0x46fc, "op_move_to_sr_imm"},
        {0x46df, "op_move_to_sr_a7inc"}, {0x46de, "op_move_to_sr_ainc"}, {0x46e7, "op_move_to_sr_a7dec"},
        {0x46fd, "op_illegal"},        {0x46c8, "op_illegal"},        {0x027c, "op_andi_sr"},
        {0x0a7c, "op_eori_sr"},        {0x007c, "op_ori_sr"},         {0x00bc, "op_illegal"},
        {0x047c, "op_illegal"},        {0x4e4f, "op_trap"},           {0x4e67, "op_move_to_usp"},
        {0x4e6f, "op_move_from_usp"},  {0x4e73, "op_rte"},            {0x4e72, "op_stop"},
        {0x4e70, "op_reset"},          {0x4e76, "op_trapv"},
        // Flow of control, DIVU/DIVS/CHK, immediate and bit operations.
        {0x4e75, "op_rts"},            {0x4e77, "op_rtr"},            {0x50c8, "op_dbt"},
        {0x51cf, "op_dbf"},            {0x5fc8, "op_dble"},           {0x6201, "op_bhi_s"},
        {0x6f00, "op_ble_w"},          {0x61ff, "op_bsr_s"},          {0x4ed0, "op_jmp_aind"},
        {0x4ec8, "op_illegal"},        {0x4ed8, "op_illegal"},        {0x4ebb, "op_jsr_pcd8x"},
        {0x4ebc, "op_illegal"},        {0x80c8, "op_illegal"},        {0x81fc, "op_divs_imm_dn"},
        {0x81fd, "op_illegal"},        {0x41bc, "op_chk_imm_dn"},     {0x4188, "op_illegal"},
        {0x0808, "op_illegal"},        {0x017a, "op_illegal"},        {0x01fc, "op_illegal"},
        {0x003a, "op_illegal"},        {0x003b, "op_illegal"},        {0x0008, "op_illegal"},
        {0x00c0, "op_illegal"},        {0x0c7c, "op_illegal"},        {0x0a3c, "op_eori_ccr"},
        {0x023c, "op_andi_ccr"},       {0x0e00, "op_illegal"},        {0x01c8, "op_movep_l_dn_ad16"},
        {0x0f4f, "op_movep_l_ad16_dn"}, {0x083b, "op_btst_b_imm_pcd8x"}, {0x0c3f, "op_illegal"},
    };
    for (const spot &s : spots) {
        // Names are resolved at run time, so the list needs no declarations of the handlers. They
        // must be spelled exactly as in the records, because a name that is not found is passed
        // over.
        m68k_handler want = m68k_find_handler(s.name);
        if (!want) continue; // its family is not built yet
        EXPECT_EQ(m68k_jump_table[s.opword], want)
            << std::hex << s.opword << " should be " << s.name << ", is "
            << (m68k_handler_name(m68k_jump_table[s.opword]) ? m68k_handler_name(m68k_jump_table[s.opword]) : "?");
    }
}

// Checks the expectations in this file against each other, without reading the jump table. A
// mistyped row is thus told apart from a fault in the handlers.
TEST_F(JumpTable, FamilyRowsAddUpToTheTotals) {
    int handlers = 0, opwords = 0;
    for (const family_row &row : rows) {
        handlers += row.handlers;
        opwords += row.opwords;
    }
    // op_illegal is not part of this sum; the complete table therefore has one handler more, 1935.
    EXPECT_EQ(handlers, 1934);
    EXPECT_EQ(opwords, 54007);
    for (int line = 0; line < 16; line++) EXPECT_EQ(lines[line].opwords + lines[line].illegal, 4096) << line;
}

TEST_F(JumpTable, CountsOfEveryFamilyPresent) {
    std::string pending;
    for (const family_row &row : rows) {
        // An absent family is collected and skipped, not counted, because its zero counts would
        // only repeat the same message twice.
        if (!present(row)) {
            for (const char *landed : kLandedFamilies)
                if (std::strcmp(landed, row.label) == 0) ADD_FAILURE() << row.label << " has lost its handlers";
            pending.append(" ").append(row.label).append(",");
            continue;
        }
        auto [handlers, opwords] = count(row);
        EXPECT_EQ(handlers, row.handlers) << row.label;
        EXPECT_EQ(opwords, row.opwords) << row.label;
    }
    if (!pending.empty()) {
        // Reported once after the loop, so that one run lists all missing families and still
        // checks the present ones.
        if (kEveryFamilyLanded) ADD_FAILURE() << "families without handlers:" << pending;
        std::printf("pending families:%s\n", pending.c_str());
    }
}

TEST_F(JumpTable, CountsOfEveryCompleteLine) {
    std::string pending;
    for (int line = 0; line < 16; line++) {
        // A line's counts are sums over its families, so they can be compared only when every row
        // whose mask includes the line is present.
        bool complete = true;
        for (const family_row &row : rows)
            if ((row.lines & L(line)) && !present(row)) complete = false;
        if (!complete) {
            if (kLandedLines & L(line)) ADD_FAILURE() << "line " << line << " has lost a family";
            pending.append(" ").append(std::to_string(line));
            continue;
        }
        std::set<m68k_handler> handlers;
        int opwords = 0, illegal = 0;
        for (u32 w = (u32)line << 12; w < ((u32)line + 1) << 12; w++) {
            m68k_handler h = m68k_jump_table[w];
            if (h == op_illegal) {
                illegal++;
            } else {
                // op_illegal stays out of the set, since the expected handler counts do not
                // include it.
                handlers.insert(h);
                opwords++;
            }
        }
        EXPECT_EQ((int)handlers.size(), lines[line].handlers) << "line " << line;
        EXPECT_EQ(opwords, lines[line].opwords) << "line " << line;
        EXPECT_EQ(illegal, lines[line].illegal) << "line " << line;
    }
    if (!pending.empty()) {
        if (kEveryFamilyLanded) ADD_FAILURE() << "incomplete lines:" << pending;
        std::printf("lines pending:%s\n", pending.c_str());
    }
}

TEST_F(JumpTable, TotalsOfTheCompleteTable) {
    for (const family_row &row : rows)
        if (!present(row)) {
            // FAIL and GTEST_SKIP both return from the test, so the totals below are never
            // compared with a partial table.
            if (kEveryFamilyLanded) FAIL() << row.label << " has no handlers";
            GTEST_SKIP() << "pending until every family is in (first missing: " << row.label << ")";
        }
    // Built from all slots, op_illegal included: 1934 + 1 = 1935. The line counts also add up to
    // 1934, so if both hold, no handler serves two lines.
    std::set<m68k_handler> handlers(std::begin(m68k_jump_table), std::end(m68k_jump_table));
    int illegal = 0;
    for (m68k_handler h : m68k_jump_table) illegal += h == op_illegal;
    EXPECT_EQ(handlers.size(), 1935u);
    EXPECT_EQ(illegal, 11529);
    EXPECT_EQ(65536 - illegal, 54007);
}

namespace {
// Generator shapes the families use: one mode with a name suffix, and
// MOVE's source and destination pair.
template <class S> struct probe_one {
    // The generator appends the mode's tag and then the suffix: "op_add_w", "_ainc" and "_dn" give
    // "op_add_w_ainc_dn".
    static constexpr auto name = m68k::name_join<"op_add_", S::tag>;
    static constexpr m68k::name_str suffix = "_dn";
    // The mask leaves bits 9 to 11, the data register, and the low six bits, the addressing mode,
    // open. The generator fixes the mode bits for each mode in the list.
    static constexpr u16 match = 0xd040, mask = 0xf1c0;
    template <class Ea> static void run() {}
};
// MOVE has two open mode fields, so only the top four bits are fixed here and both modes fill in
// their own part.
struct probe_two {
    static constexpr m68k::name_str name = "op_move_l";
    static constexpr u16 match = 0x2000, mask = 0xf000;
    template <class Src, class Dst> static void run() {}
};
} // namespace

TEST(TableGenerators, NamesMatchesAndMasks) {
    using namespace m68k;
    // Declared constexpr, so the generator has to work at compile time. The handlers are never
    // called here; only names and encodings are compared.
    constexpr auto one = ops_over<probe_one<sz_w>>(ea_list<ea_ainc, ea_a7inc, ea_pcd8x>{});
    EXPECT_STREQ(one[0].name, "op_add_w_ainc_dn");
    // 0xd040 with mode 3 in bits 3 to 5, 0x18, gives 0xd058, and the mask gains 0x38.
    EXPECT_EQ(one[0].match, 0xd058);
    EXPECT_EQ(one[0].mask, 0xf1f8);
    // Register 7 is excluded from the low field because (A7)+ has a record of its own, the next
    // one; without the flag both would claim 0xd05f.
    EXPECT_EQ(one[0].flags, M68K_OPW_NOT_R7_LOW);
    EXPECT_STREQ(one[1].name, "op_add_w_a7inc_dn");
    EXPECT_EQ(one[1].match, 0xd05f);
    EXPECT_EQ(one[1].mask, 0xf1ff);
    EXPECT_STREQ(one[2].name, "op_add_w_pcd8x_dn");
    EXPECT_EQ(one[2].match, 0xd07b);

    constexpr auto two = ops_over2<probe_two>(ea_list<ea_ad16, ea_imm>{}, ea_list<ea_adec, ea_al>{});
    ASSERT_EQ(two.size(), 4u);
    EXPECT_STREQ(two[0].name, "op_move_l_ad16_adec");
    // The source, mode 5, adds 0x28 in the low bits. The destination, mode 4, goes into bits 6 to
    // 8 and adds 0x100, so 0x2000 becomes 0x2128.
    EXPECT_EQ(two[0].match, 0x2128);
    EXPECT_EQ(two[0].mask, 0xf1f8);
    // Here the excluded A7 is the destination, whose register number sits in the high field, bits
    // 9 to 11.
    EXPECT_EQ(two[0].flags, M68K_OPW_NOT_R7_HIGH);
    EXPECT_STREQ(two[3].name, "op_move_l_imm_al");
    // The immediate source adds 0x3c. The destination (xxx).L is mode 7 with register 1, and its
    // swapped fields add 0x1c0 + 0x200. No register is left open, so the mask is 0xffff.
    EXPECT_EQ(two[3].match, 0x23fc);
    EXPECT_EQ(two[3].mask, 0xffff);
    // Condition names compose the same way.
    EXPECT_STREQ((op_name<"op_b", cc_tag[CC_HI], "_s">), "op_bhi_s");
    EXPECT_STREQ((op_name<"op_db", cc_tag[CC_T]>), "op_dbt");
    EXPECT_STREQ((op_name<"op_s", cc_tag[CC_LE], "_", ea_a7dec::tag>), "op_sle_a7dec");
    // MOVE.L (d16,An),-(An): 8 source registers times 7 destination registers.
    int n = 0;
    // The mask 0xf1f8 leaves six bits open, 64 opwords; the flag removes the 8 with destination
    // register 7.
    for (u32 w = 0; w < 65536; w++) n += m68k_op_covers(two[0], w);
    EXPECT_EQ(n, 56);
}

// Tests the matcher itself, since a pattern that also took in a neighbouring family would distort
// the counts. The negative cases begin like the family but belong to another, such as
// "op_negx_b_dn" against NEG.
TEST(JumpTableRows, PatternsSelectTheirFamiliesOnly) {
    struct row {
        const char *pattern, *name;
        bool match;
    };
    const row rows_[] = {
        {"op_s" CC16 "_.*", "op_scc_dn", true},      {"op_s" CC16 "_.*", "op_st_a7dec", true},
        {"op_s" CC16 "_.*", "op_sub_b_dn_dn", false}, {"op_s" CC16 "_.*", "op_sbcd_dn_dn", false},
        {"op_s" CC16 "_.*", "op_stop", false},        {"op_neg_[bwl]_.*", "op_negx_b_dn", false},
        {"op_b" CC14 "_s", "op_bcs_s", true},         {"op_b" CC14 "_s", "op_bchg_b_dn_aind", false},
        {"op_move_[bwl]_.*", "op_move_to_sr_dn", false}, {"op_asl_[bwl]_(q|dn)_dn", "op_asl_l_q_dn", true},
        {"op_asl_w_(aind|ainc|adec|ad16|ad8x|aw|al|a7inc|a7dec)", "op_asl_w_a7inc", true},
        {"op_asl_w_(aind|ainc|adec|ad16|ad8x|aw|al|a7inc|a7dec)", "op_asl_w_dn_dn", false},
    };
    for (const row &r : rows_) EXPECT_EQ(matches(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
}
