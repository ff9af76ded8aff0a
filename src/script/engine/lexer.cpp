/*
 * Converts a whole script source into a vector of Token values ending in one Tok::End token, and
 * throws a positioned syntax error on the first bad input. tokenize walks the text with one byte
 * index. It alternates between a loop that skips whitespace and the three comment forms and a
 * dispatch on the next character into identifiers, numbers, string literals or symbols.
 * Identifiers are upper-cased through upperKey and classified by keywordKind. Lines advance
 * through the newline lambda, and colAt derives columns from the current line start.
 */
#include "script/engine/lexer.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

namespace orvanta::script {

namespace {

// Built once, on first use, as a function-local static; keys are upper-case, so callers must pass
// an already upper-cased spelling.
const std::unordered_map<std::string, Tok> &keywords()
{
    static const std::unordered_map<std::string, Tok> k = {
        {"AND", Tok::KwAnd},
        {"ARRAY", Tok::KwArray},
        {"BEGIN", Tok::KwBegin},
        {"BREAK", Tok::KwBreak},
        {"CASE", Tok::KwCase},
        {"CONST", Tok::KwConst},
        {"CONTINUE", Tok::KwContinue},
        {"DIV", Tok::KwDiv},
        {"DO", Tok::KwDo},
        {"DOWNTO", Tok::KwDownto},
        {"ELSE", Tok::KwElse},
        {"END", Tok::KwEnd},
        {"EXCEPT", Tok::KwExcept},
        {"EXIT", Tok::KwExit},
        {"FINALLY", Tok::KwFinally},
        {"FOR", Tok::KwFor},
        {"FUNCTION", Tok::KwFunction},
        {"GOTO", Tok::KwGoto},
        {"IF", Tok::KwIf},
        {"IN", Tok::KwIn},
        {"IS", Tok::KwIs},
        {"LABEL", Tok::KwLabel},
        {"MOD", Tok::KwMod},
        {"NOT", Tok::KwNot},
        {"OF", Tok::KwOf},
        {"OR", Tok::KwOr},
        {"PROCEDURE", Tok::KwProcedure},
        {"PROGRAM", Tok::KwProgram},
        {"REPEAT", Tok::KwRepeat},
        {"SHL", Tok::KwShl},
        {"SHR", Tok::KwShr},
        {"THEN", Tok::KwThen},
        {"TO", Tok::KwTo},
        {"TRY", Tok::KwTry},
        {"UNTIL", Tok::KwUntil},
        {"USES", Tok::KwUses},
        {"VAR", Tok::KwVar},
        {"WHILE", Tok::KwWhile},
        {"WITH", Tok::KwWith},
        {"XOR", Tok::KwXor},
    };
    return k;
}

// Every lexical error goes through here, so it is always marked as a syntax error rather than a
// runtime one, with the line and column the caller passes.
[[noreturn]] void fail(const std::string &msg, uint32_t line, uint32_t col)
{
    ScriptError e(msg, "ESyntaxError");
    e.line = (int)line;
    e.col = (int)col;
    e.hasPos = true;
    e.runtime = false;
    throw e;
}

} // namespace

// Lookup is exact, so "Begin" maps to Tok::Ident and only "BEGIN" maps to KwBegin.
Tok keywordKind(const std::string &upper)
{
    auto &k = keywords();
    auto it = k.find(upper);
    return it == k.end() ? Tok::Ident : it->second;
}

// Int and Float share the name "number", and all punctuation except ':=' and ';' reads as
// "symbol".
const char *tokName(Tok t)
{
    switch (t) {
    case Tok::End: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::Int:
    case Tok::Float: return "number";
    case Tok::Str: return "string";
    case Tok::Assign: return "':='";
    case Tok::Semi: return "';'";
    default: return "symbol";
    }
}

std::vector<Token> tokenize(const std::string &src)
{
    std::vector<Token> out;
    size_t i = 0, n = src.size();
    uint32_t line = 1;
    size_t lineStart = 0;
    // Columns count characters, not bytes, so that UTF-8 text reports the column a reader sees.
    // Incremental, so one very long line stays linear.
    size_t cPos = 0, cLine = SIZE_MAX;
    uint32_t cVal = 1;
    // Restarts from lineStart when the line changed or pos moved backwards; otherwise it continues
    // from the last position. Bytes of the form 10xxxxxx are UTF-8 continuations and add nothing.
    // For example, on the line "é:=1" the ':' at byte offset 2 gets column 2, because the second
    // byte of "é" is a continuation.
    auto colAt = [&](size_t pos) -> uint32_t {
        if (cLine != lineStart || pos < cPos) {
            cLine = lineStart;
            cPos = lineStart;
            cVal = 1;
        }
        for (; cPos < pos; ++cPos)
            if (((unsigned char)src[cPos] & 0xC0) != 0x80)
                ++cVal;
        return cVal;
    };
    // Skip a UTF-8 byte order mark.
    if (n >= 3 && (unsigned char)src[0] == 0xEF && (unsigned char)src[1] == 0xBB && (unsigned char)src[2] == 0xBF)
        i = 3, lineStart = 3;
    // "#language Name" on the first line selects the language; only one exists here.
    if (i < n && src[i] == '#' && src.compare(i, 9, "#language") == 0) {
        while (i < n && src[i] != '\n')
            ++i;
    }
    auto newline = [&](size_t pos) {
        ++line;
        lineStart = pos + 1;
    };
    while (true) {
        // whitespace and comments
        while (i < n) {
            char c = src[i];
            if (c == '\n') {
                newline(i);
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
                ++i;
            else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
                // Stops before the newline for the same reason, so the newline branch counts the
                // line.
                while (i < n && src[i] != '\n')
                    ++i;
            } else if (c == '{') {
                // The opening position is saved so an unterminated comment is reported where it
                // starts. Newlines inside are still counted so later tokens get correct lines.
                uint32_t l = line, cl = colAt(i);
                ++i;
                while (i < n && src[i] != '}') {
                    if (src[i] == '\n')
                        newline(i);
                    ++i;
                }
                if (i >= n)
                    fail("Unterminated comment", l, cl);
                ++i;
            } else if (c == '(' && i + 1 < n && src[i + 1] == '*') {
                uint32_t l = line, cl = colAt(i);
                i += 2;
                // Comments do not nest; the first closing marker ends the comment, and a '*' as
                // the last byte does not close it.
                while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == ')')) {
                    if (src[i] == '\n')
                        newline(i);
                    ++i;
                }
                if (i >= n)
                    fail("Unterminated comment", l, cl);
                i += 2;
            } else
                break;
        }
        Token t;
        t.line = line;
        // Taken after skipping, so this is the token's first character; for End it is the position
        // just past the input.
        t.col = colAt(i);
        if (i >= n) {
            t.kind = Tok::End;
            out.push_back(std::move(t));
            return out;
        }
        unsigned char c = (unsigned char)src[i];
        // Any byte >= 0x80 counts as an identifier character, so UTF-8 letters can appear in
        // names.
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            size_t s = i;
            while (i < n && (std::isalnum((unsigned char)src[i]) || src[i] == '_' || (unsigned char)src[i] >= 0x80))
                ++i;
            t.text = src.substr(s, i - s);
            t.upper = upperKey(t.text);
            t.kind = keywordKind(t.upper);
        } else if (std::isdigit(c) || (c == '$' && i + 1 < n && std::isxdigit((unsigned char)src[i + 1]))) {
            size_t s = i;
            if (c == '$') {
                ++i;
                uint64_t v = 0;
                bool over = false;
                while (i < n && std::isxdigit((unsigned char)src[i])) {
                    char h = src[i++];
                    int d = std::isdigit((unsigned char)h) ? h - '0' : (std::tolower((unsigned char)h) - 'a' + 10);
                    // If any of the top four bits is already set, one more digit would exceed 64
                    // bits. So at most 16 significant hex digits fit, and $FFFFFFFFFFFFFFFF
                    // becomes -1 after the cast.
                    if (v >> 60)
                        over = true;
                    v = v * 16 + d;
                }
                if (over)
                    fail("Integer constant too large", t.line, t.col);
                t.kind = Tok::Int;
                t.ival = (int64_t)v;
            } else {
                while (i < n && std::isdigit((unsigned char)src[i]))
                    ++i;
                bool isFloat = false;
                // A fraction needs a digit after the dot, so "1..5" lexes as Int, DotDot, Int.
                if (i + 1 < n && src[i] == '.' && std::isdigit((unsigned char)src[i + 1])) {
                    isFloat = true;
                    ++i;
                    while (i < n && std::isdigit((unsigned char)src[i]))
                        ++i;
                }
                // The exponent is taken only when digits follow the optional sign. In "2e" the 'e'
                // starts the next identifier, while "2E3" becomes a Float.
                if (i < n && (src[i] == 'e' || src[i] == 'E')) {
                    size_t k = i + 1;
                    if (k < n && (src[k] == '+' || src[k] == '-'))
                        ++k;
                    if (k < n && std::isdigit((unsigned char)src[k])) {
                        isFloat = true;
                        i = k;
                        while (i < n && std::isdigit((unsigned char)src[i]))
                            ++i;
                    }
                }
                std::string num = src.substr(s, i - s);
                if (!isFloat) {
                    errno = 0;
                    char *endp = nullptr;
                    unsigned long long v = std::strtoull(num.c_str(), &endp, 10);
                    // Too-large decimal integers do not fail but become Float tokens; for example,
                    // 9223372036854775808 is one above INT64_MAX and becomes a double.
                    if (errno == ERANGE || v > (unsigned long long)INT64_MAX) {
                        t.kind = Tok::Float;
                        t.fval = std::strtod(num.c_str(), nullptr);
                    } else {
                        t.kind = Tok::Int;
                        t.ival = (int64_t)v;
                    }
                } else {
                    t.kind = Tok::Float;
                    t.fval = std::strtod(num.c_str(), nullptr);
                }
            }
            t.text = src.substr(s, i - s);
        } else if (c == '\'' || c == '#') {
            // A string literal: quoted parts and #nn character codes glued together.
            t.kind = Tok::Str;
            std::string part;
            // Parts join only when directly adjacent, so 'a'#13#10'b' is one token holding a, CR,
            // LF, b.
            while (i < n && (src[i] == '\'' || src[i] == '#')) {
                if (src[i] == '\'') {
                    size_t qline = line;
                    (void)qline;
                    ++i;
                    part.clear();
                    while (true) {
                        // A quoted part must close on its own line; the error is reported at the
                        // token's start.
                        if (i >= n || src[i] == '\n' || src[i] == '\r')
                            fail("Unterminated string", t.line, t.col);
                        if (src[i] == '\'') {
                            // A doubled quote inside a part is one quote character: 'it''s' gives
                            // it's.
                            if (i + 1 < n && src[i + 1] == '\'') {
                                part.push_back('\'');
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        part.push_back(src[i++]);
                    }
                    t.str += utf8ToUtf16(part);
                } else {
                    uint32_t ccol = colAt(i);
                    ++i;
                    uint64_t v = 0;
                    bool any = false;
                    if (i < n && src[i] == '$') {
                        ++i;
                        while (i < n && std::isxdigit((unsigned char)src[i])) {
                            char h = src[i++];
                            v = v * 16
                                + (std::isdigit((unsigned char)h) ? h - '0'
                                                                  : (std::tolower((unsigned char)h) - 'a' + 10));
                            // Checked after every digit, so the running value cannot overflow, and
                            // anything above 0x10FFFF is rejected.
                            if (v > 0x10FFFF)
                                fail("Invalid character code", line, ccol);
                            any = true;
                        }
                    } else {
                        while (i < n && std::isdigit((unsigned char)src[i])) {
                            v = v * 10 + (src[i++] - '0');
                            if (v > 0x10FFFF)
                                fail("Invalid character code", line, ccol);
                            any = true;
                        }
                    }
                    if (!any)
                        fail("Invalid character code", line, ccol);
                    // Code points above 0xFFFF become a surrogate pair: #128512 (0x1F600) gives
                    // 0xD83D then 0xDE00.
                    if (v >= 0x10000) {
                        v -= 0x10000;
                        t.str.push_back((char16_t)(0xD800 + (v >> 10)));
                        t.str.push_back((char16_t)(0xDC00 + (v & 0x3FF)));
                    } else {
                        t.str.push_back((char16_t)v);
                    }
                }
            }
        } else {
            ++i;
            // next consumes the following byte only on a match, which separates ':=', '<>', '<=',
            // '>=' and '..' from their one-character prefixes.
            auto next = [&](char x) {
                if (i < n && src[i] == x) {
                    ++i;
                    return true;
                }
                return false;
            };
            switch (c) {
            case ':': t.kind = next('=') ? Tok::Assign : Tok::Colon; break;
            case '+': t.kind = Tok::Plus; break;
            case '-': t.kind = Tok::Minus; break;
            case '*': t.kind = Tok::Star; break;
            case '/': t.kind = Tok::Slash; break;
            case '=': t.kind = Tok::Eq; break;
            case '<': t.kind = next('>') ? Tok::Ne : next('=') ? Tok::Le : Tok::Lt; break;
            case '>': t.kind = next('=') ? Tok::Ge : Tok::Gt; break;
            case '(': t.kind = Tok::LParen; break;
            case ')': t.kind = Tok::RParen; break;
            case '[': t.kind = Tok::LBracket; break;
            case ']': t.kind = Tok::RBracket; break;
            case ',': t.kind = Tok::Comma; break;
            case ';': t.kind = Tok::Semi; break;
            case '.': t.kind = next('.') ? Tok::DotDot : Tok::Dot; break;
            case '@': t.kind = Tok::At; break;
            default: {
                // Printable ASCII is shown as itself and any other byte as '#' plus its decimal
                // value, e.g. byte 1 shows as '#1'.
                std::string shown = c >= 0x20 && c < 0x7F ? std::string(1, (char)c) : "#" + std::to_string(c);
                fail("Unexpected character '" + shown + "'", t.line, t.col);
            }
            }
        }
        out.push_back(std::move(t));
    }
}

} // namespace orvanta::script
