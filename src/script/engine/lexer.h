// Turns script text into a token vector. The whole file is tokenised up front
// so that the compiler can look ahead freely (routine headers are declared in
// a first pass) and so that the compiled cache can store tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/engine/value.h"

namespace orvanta::script {

enum class Tok : uint8_t {
    End,
    Ident,
    Int,
    Float,
    Str,
    // symbols
    Assign,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semi,
    Colon,
    Dot,
    DotDot,
    At,
    // reserved words
    KwAnd,
    KwArray,
    KwBegin,
    KwBreak,
    KwCase,
    KwConst,
    KwContinue,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwExcept,
    KwExit,
    KwFinally,
    KwFor,
    KwFunction,
    KwGoto,
    KwIf,
    KwIn,
    KwIs,
    KwLabel,
    KwMod,
    KwNot,
    KwOf,
    KwOr,
    KwProcedure,
    KwProgram,
    KwRepeat,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwTry,
    KwUntil,
    KwUses,
    KwVar,
    KwWhile,
    KwWith,
    KwXor,
};

struct Token {
    Tok kind = Tok::End;
    uint32_t line = 0, col = 0;
    std::string text;   // identifier as written (UTF-8); reserved words too
    std::string upper;  // identifier key
    std::u16string str; // string literal value
    int64_t ival = 0;
    double fval = 0;
};

// Throws ScriptError (runtime = false) with the position of the bad character.
std::vector<Token> tokenize(const std::string &source);
const char *tokName(Tok t);
Tok keywordKind(const std::string &upper); // Tok::Ident when not reserved

} // namespace orvanta::script
