// One-pass compiler from tokens to the executable tree. Routine headers of a
// scope are declared in a quick first pass so that a routine may call one
// defined further down; everything else is resolved as it is read.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>

#include "script/engine/calls.h"

namespace orvanta::script {

namespace {

// Compiles a script's token stream into a tree of executable expression and statement nodes,
// checking types and resolving names as it reads, and also holds the run-time behaviour of the
// nodes that need the engine's objects. Names live in a chain of Scope maps, one for the globals
// and one per routine, and each variable maps to a level and a slot in the globals or in a routine
// frame. Before a scope's declarations are parsed, prepass declares every routine header in that
// scope, so calls can refer to routines defined further down. Units named in a uses clause are
// compiled depth-first before the unit that names them. compileProgram keeps the Compiler alive
// after compiling so that compileExpression can later parse text against the same global scope or
// against the scope of the routine that is running.
struct Sym {
    // The kind decides which fields matter: Var uses level and slot, Const uses cval, and Routine
    // uses r.
    enum K { Var, Const, Routine } k = Var;
    const TypeInfo *type = nullptr;
    // level is 0 for globals and the routine's nesting level for locals; slot indexes the global
    // table or the routine frame, as handed out by newSlot.
    int level = 0, slot = 0;
    Value cval;
    struct Routine *r = nullptr;
};

// One scope per routine body, plus the global scope; lookupScope walks parent links from the
// innermost scope, so inner names shadow outer ones.
struct Scope {
    Scope *parent = nullptr;
    int level = 0;
    // Null in the global scope; newSlot uses it to grow the routine's frame.
    Routine *routine = nullptr;
    std::unordered_map<std::string, Sym> syms;
};

// A hidden variable that holds the evaluated subject of a with statement, plus its type, which
// decides whether names are looked up as class members or bound late.
struct WithEntry {
    int level, slot;
    const TypeInfo *type;
};

// Bounds of a static array type as written; each dimension keeps its low bound and element count
// rather than its high bound.
struct ArrShape {
    bool isStatic = false;
    std::vector<ArrDim> dims;
};

} // namespace

// Inc, Dec and SetLength are statements that write their first argument.
struct BuiltinStmtExpr : Expr {
    // Inc, Dec and SetLength are parsed from parseDesignator, which must return an expression, so
    // the statement is carried inside a void-typed node; parseSimpleStatement takes the statement
    // back out.
    StmtP stmt;
    // Only reached when the node ends up inside an expression: it runs the statement and yields an
    // empty value.
    Value eval(Ctx &c) override
    {
        stmt->exec(c);
        return Value();
    }
};

// A recursive-descent parser that turns tokens straight into nodes; all parsing state lives in the
// fields below and is swapped out and restored when a unit or an expression text is parsed.
class Compiler {
public:
    EngineImpl &E;
    Program &P;
    // The token vector being parsed; compileUnit and compileExpression point it at other vectors
    // and restore it afterwards.
    const std::vector<Token> *T = nullptr;
    // Index of the current token in T.
    size_t p = 0;
    // Index of the unit being compiled, stamped into each node so run-time errors can name the
    // unit.
    uint16_t unit = 0;
    std::string unitName;
    // Innermost scope; parseRoutine replaces it for a routine body and puts the outer scope back
    // after the body.
    Scope *sc = nullptr;
    // Active with subjects, innermost last; parseDesignator searches them from the back.
    std::vector<WithEntry> withs;
    // Current parse depth counted by Nest guards, checked against the engine's nesting limit.
    int nest = 0;
    // Number of loops around the current statement; BREAK and CONTINUE are rejected when it is
    // zero, and parseRoutine sets it to zero inside each routine body.
    int loops = 0;
    // Set while parsing a constant expression; variables, host variables and routine calls then
    // raise "Constant expression expected".
    bool constMode = false;
    bool hostOnly = false; // parsing a host declaration: unknown types become Variant
    // Routine scopes stay alive after their routine is parsed so that compileExpression can
    // resolve a running routine's locals.
    std::vector<std::unique_ptr<Scope>> ownedScopes;
    // When set, units are taken from this prebuilt token map through the program's aliases instead
    // of the loader or the file system.
    std::unordered_map<std::string, std::vector<Token>> *cachedUnits = nullptr;
    // unitsDone holds keys of units already compiled, so a unit used twice compiles once;
    // unitsActive holds keys on the current chain of uses, and meeting one of them again is a
    // circular reference.
    std::unordered_set<std::string> unitsDone, unitsActive;

    Compiler(EngineImpl &e, Program &prog) : E(e), P(prog) { }

    // ------------------------------------------------------------ tokens

    const Token &cur() const { return (*T)[p]; }
    // Lookahead is clamped to the last token, so peeking past the end returns that final token
    // instead of reading out of range.
    const Token &at(size_t k) const { return (*T)[std::min(k, T->size() - 1)]; }
    bool is(Tok k) const { return cur().kind == k; }
    // The position never moves past the last token, so cur() stays valid and parsing at the end
    // keeps seeing the final token until an error stops it.
    void next()
    {
        if (p + 1 < T->size())
            ++p;
    }
    bool accept(Tok k)
    {
        if (is(k)) {
            next();
            return true;
        }
        return false;
    }
    // Throws a compile error carrying the token's line and column and the current unit name;
    // runtime is false so callers can tell compile errors from run errors.
    [[noreturn]] void err(const std::string &msg, const Token &t)
    {
        ScriptError e(msg, "ECompileError");
        e.line = (int)t.line;
        e.col = (int)t.col;
        e.hasPos = true;
        e.runtime = false;
        e.unit = unitName;
        throw e;
    }
    [[noreturn]] void err(const std::string &msg) { err(msg, cur()); }
    void expect(Tok k, const char *msg)
    {
        if (!accept(k))
            err(msg);
    }
    // Returns the uppercase form of the name, which every symbol table uses as its key, so names
    // match without regard to case.
    std::string ident(const char *msg = "Identifier expected")
    {
        if (!is(Tok::Ident))
            err(msg);
        std::string u = cur().upper;
        next();
        return u;
    }
    // After '.', any word is a member name, reserved or not.
    bool isWord() const { return is(Tok::Ident) || (cur().kind >= Tok::KwAnd && cur().kind <= Tok::KwXor); }

    // Counts parse depth around recursive calls and stops deeply nested input with an error before
    // the native stack runs out; the destructor lowers the count again when parsing returns or
    // unwinds.
    struct Nest {
        Compiler &c;
        explicit Nest(Compiler &cc) : c(cc)
        {
            if (++c.nest > c.E.limits.maxNesting)
                c.err("Nesting is too deep (more than " + std::to_string(c.E.limits.maxNesting) + " levels)");
        }
        ~Nest() { --c.nest; }
    };

    // Every node is owned from the moment it exists: a compile error thrown
    // half-way through building one must not leak it.
    template<class N> std::unique_ptr<N> mk(N *raw, const Token &t, const TypeInfo *type)
    {
        // The node is wrapped first, so a later throw from a caller frees it.
        std::unique_ptr<N> n(raw);
        n->line = t.line;
        n->col = t.col;
        n->unit = unit;
        if constexpr (std::is_base_of_v<Expr, N>)
            n->type = type;
        return n;
    }
    // Gives the node a depth one more than its deepest child and refuses trees deeper than 1000;
    // for example children of depth 3 and 5 give depth 6.
    ExprP depthCheck(ExprP e, std::initializer_list<const Expr *> kids)
    {
        int d = 0;
        for (auto k : kids)
            if (k)
                d = std::max(d, k->depth);
        e->depth = d + 1;
        if (e->depth > 1000)
            err("Expression is too complex");
        return e;
    }

    // ------------------------------------------------------------ types

    const TypeInfo *parseType(ArrShape *shape)
    {
        // An array type is either static, with bracketed bounds, or dynamic; with no bounds and no
        // OF it is the bare open-array parameter type.
        if (accept(Tok::KwArray)) {
            ArrShape local;
            if (accept(Tok::LBracket)) {
                local.isStatic = true;
                do {
                    // Bounds are constant expressions, evaluated now with constInt.
                    int64_t lo = constInt(), hi;
                    if (accept(Tok::DotDot))
                        hi = constInt();
                    else {
                        // A single number is a count from zero: array[5] becomes lo 0, hi 4, so
                        // the dimension stored is {0, 5}.
                        hi = lo - 1;
                        lo = 0;
                    }
                    // The count must lie between 0 and 2^26; [3..1] gives a count of -1 and fails,
                    // while [1..0] gives an empty dimension.
                    if (hi - lo + 1 < 0 || hi - lo + 1 > (int64_t(1) << 26))
                        err("Array bounds out of range");
                    // Stores the low bound and the element count, not the high bound.
                    local.dims.push_back({lo, hi - lo + 1});
                } while (accept(Tok::Comma));
                expect(Tok::RBracket, "']' expected");
            }
            if (!local.isStatic && !is(Tok::KwOf))
                return E.tArray; // bare "array" parameter
            expect(Tok::KwOf, "'OF' expected");
            const TypeInfo *elem;
            // "array of const" takes elements of any type, so they are Variant.
            if (accept(Tok::KwConst))
                elem = E.tVariant;
            else
                elem = parseTypeName();
            // The bounds go only to callers that need them for an initial value; the type itself
            // records just the element type.
            if (shape)
                *shape = local;
            TypeInfo t;
            t.kind = Kind::Array;
            t.name = "Array";
            t.elem = elem;
            // Host declarations live as long as the engine; script types as long as the program.
            if (hostOnly)
                return E.newType(t);
            P.types.push_back(t);
            return &P.types.back();
        }
        return parseTypeName();
    }
    // Reads one identifier and looks it up among the engine's types by its uppercase name.
    const TypeInfo *parseTypeName()
    {
        const Token &t = cur();
        if (!is(Tok::Ident))
            err("Identifier expected");
        next();
        const TypeInfo *ty = E.typeByName(t.upper);
        if (!ty) {
            // In host declarations an unknown type name is accepted as Variant instead of failing.
            if (hostOnly)
                return E.tVariant;
            err("Unknown type: '" + t.text + "'", t);
        }
        return ty;
    }

    static bool numeric(Kind k) { return k == Kind::Int || k == Kind::Float || k == Kind::Enum; }
    static bool intLike(Kind k) { return k == Kind::Int || k == Kind::Enum; }
    static bool strLike(Kind k) { return k == Kind::String || k == Kind::Char; }

    // Decides whether a value of type `from` may be stored in `to`. Variant on either side and a
    // Void target accept anything; Integer and enum targets take int-like values, class
    // references, nil, and arrays only when the target is a set; Float takes any numeric; Boolean
    // takes only Boolean; String and Char take each other; a class takes class, nil or int-like;
    // an array takes an array or nil; every other kind accepts anything.
    bool assignCompat(const TypeInfo *to, const TypeInfo *from)
    {
        Kind t = to->kind, f = from->kind;
        if (t == Kind::Variant || f == Kind::Variant || t == Kind::Void)
            return true;
        switch (t) {
        case Kind::Int:
        case Kind::Enum:
            return intLike(f) || f == Kind::Class || f == Kind::Nil || (f == Kind::Array && to->isSet)
                || (f == Kind::Bool && false);
        case Kind::Float: return numeric(f);
        case Kind::Bool: return f == Kind::Bool;
        case Kind::Char:
        case Kind::String: return strLike(f);
        case Kind::Class: return f == Kind::Class || f == Kind::Nil || intLike(f);
        case Kind::Array: return f == Kind::Array || f == Kind::Nil;
        default: return true;
        }
    }
    static std::string typeText(const TypeInfo *t)
    {
        if (t->kind == Kind::Class)
            return t->name;
        return t->name;
    }
    // Checks and wraps a value for a target of type `to`.
    ExprP coerce(ExprP e, const TypeInfo *to, const Token &at, bool detailed = true)
    {
        if (!assignCompat(to, e->type)) {
            if (detailed)
                err("Incompatible types: '" + typeText(to) + "', '" + typeText(e->type) + "'", at);
            err("Incompatible types", at);
        }
        Kind t = to->kind, f = e->type->kind;
        bool same = t == f || (strLike(t) && strLike(f)) || (intLike(t) && intLike(f)) || t == Kind::Variant;
        // An array value going into a set-typed Integer counts as the same family but is not
        // returned as is; it falls through to conversion.
        if (same && !(t == Kind::Int && to->isSet && f == Kind::Array))
            return e;
        // Array into array is accepted with no check of element types.
        if (t == Kind::Array && f == Kind::Array)
            return e;
        // A constant operand is evaluated now with the engine context, so no Convert node is left
        // for run time.
        if (e->isConst()) {
            Value v = convertTo(e->eval(E.ctx), to);
            auto c = mk(new ConstExpr(v), at, to);
            return ExprP(std::move(c));
        }
        auto c = mk(new Convert(std::move(e)), at, to);
        return ExprP(std::move(c));
    }

    // ------------------------------------------------------------ constants

    // Sets a flag for a scope and puts the old value back however the scope ends (an error
    // caught by the first pass must not leave the parser in the mode).
    struct FlagScope {
        bool &flag;
        bool saved;
        FlagScope(bool &f, bool value) : flag(f), saved(f) { flag = value; }
        ~FlagScope() { flag = saved; }
    };

    // Parses one expression with constMode on, so any variable or call in it fails, and evaluates
    // it at once; an evaluation error is reported as a compile error at the expression's first
    // token. The optional out parameter receives the expression's static type.
    Value constValue(const TypeInfo **type = nullptr)
    {
        const Token &t = cur();
        ExprP e;
        {
            FlagScope constOnly(constMode, true);
            e = parseExpr();
        }
        if (type)
            *type = e->type;
        try {
            return e->eval(E.ctx);
        } catch (ScriptError &ex) {
            err(ex.message, t);
        }
    }
    // Evaluates a constant expression and requires it to convert to an integer; a failed
    // conversion becomes "Integer constant expected" at the expression's start.
    int64_t constInt()
    {
        const Token &t = cur();
        Value v = constValue();
        try {
            return v.toInt();
        } catch (ScriptError &) {
            err("Integer constant expected", t);
        }
    }

    // ------------------------------------------------------------ symbols

    Sym *lookupScope(const std::string &u)
    {
        // Searches from the innermost scope outwards and returns the first match, so a local hides
        // a global of the same name; the pointer stays valid because the map does not move its
        // elements when it grows.
        for (Scope *s = sc; s; s = s->parent) {
            auto it = s->syms.find(u);
            if (it != s->syms.end())
                return &it->second;
        }
        return nullptr;
    }
    // Only the current scope is checked, so redeclaring a name is an error there while shadowing
    // an outer name is allowed.
    void declare(const std::string &u, Sym s, const Token &t)
    {
        if (sc->syms.count(u))
            err("Identifier redeclared: '" + t.text + "'", t);
        sc->syms.emplace(u, std::move(s));
    }
    // Gives a new variable its storage and returns its slot: at level 0 the global tables grow by
    // one and the index of the new entry is returned; inside a routine the frame template grows
    // and the old frame size is the slot. Frame slot 0 is set aside for the result by
    // parseRoutine, so the first local or parameter gets slot 1.
    int newSlot(const TypeInfo *t, Value init)
    {
        (void)t;
        if (sc->level == 0) {
            P.globalInit.push_back(std::move(init));
            P.globalTypes.push_back(t);
            return (int)P.globalInit.size() - 1;
        }
        Routine *r = sc->routine;
        r->frameInit.push_back(std::move(init));
        return r->frameSize++;
    }
    Value initialValue(const TypeInfo *t, const ArrShape &shape)
    {
        // A static array starts filled: array[2..4] of Integer gives one dimension with low bound
        // 2 and three default Integer elements.
        if (t->kind == Kind::Array && shape.isStatic)
            return Value::arrayDims(shape.dims, defaultValue(t->elem));
        return defaultValue(t);
    }

    ExprP varExpr(const Sym &s, const Token &t)
    {
        auto v = mk(new VarExpr(s.level, s.slot), t, s.type);
        return ExprP(std::move(v));
    }

    // ------------------------------------------------------------ expressions

    ExprP parseExpr()
    {
        Nest guard(*this);
        ExprP l = parseSimple();
        const Token &t = cur();
        COp op;
        switch (t.kind) {
        case Tok::Eq: op = COp::Eq; break;
        case Tok::Ne: op = COp::Ne; break;
        case Tok::Lt: op = COp::Lt; break;
        case Tok::Gt: op = COp::Gt; break;
        case Tok::Le: op = COp::Le; break;
        case Tok::Ge: op = COp::Ge; break;
        // "x in [..]" against a set literal becomes InSet with its items, while "x in s" against
        // any other expression becomes InValue.
        case Tok::KwIn: {
            next();
            if (is(Tok::LBracket)) {
                auto n = mk(new InSet, t, E.tBool);
                parseSetItems(n->items);
                n->x = std::move(l);
                {
                    Expr *kid = n->x.get();
                    return depthCheck(ExprP(std::move(n)), {kid});
                }
            }
            auto n = mk(new InValue, t, E.tBool);
            n->x = std::move(l);
            n->set = parseSimple();
            {
                Expr *k1 = n->x.get(), *k2 = n->set.get();
                return depthCheck(ExprP(std::move(n)), {k1, k2});
            }
        }
        case Tok::KwIs: {
            next();
            // The right side of IS must name a registered class.
            const Token &ct = cur();
            std::string u = ident();
            ClassInfo *cls = E.findClass(u);
            if (!cls)
                err("Class type required", ct);
            auto n = mk(new IsExpr, t, E.tBool);
            n->x = std::move(l);
            n->cls = cls;
            {
                Expr *kid = n->x.get();
                return depthCheck(ExprP(std::move(n)), {kid});
            }
        }
        default: return l;
        }
        // Reached only for the six comparison operators; every other token returned above.
        next();
        ExprP r = parseSimple();
        return compare(op, std::move(l), std::move(r), t);
    }

    // [a, b, c..d] from the opening bracket on.
    void parseSetItems(std::vector<std::pair<ExprP, ExprP>> &items)
    {
        expect(Tok::LBracket, "'[' expected");
        if (!is(Tok::RBracket)) {
            do {
                ExprP a = parseExpr();
                ExprP b;
                if (accept(Tok::DotDot))
                    b = parseExpr();
                items.emplace_back(std::move(a), std::move(b));
            } while (accept(Tok::Comma));
        }
        expect(Tok::RBracket, "']' expected");
    }

    // Picks the comparison node from the operand kinds: a Variant on either side, two strings or
    // chars, or two Booleans use VarCmp; two numerics use an integer compare when both are
    // int-like and a float compare otherwise; class, nil, array and int-like operands may be mixed
    // only for = and <>. For example Integer against Float gives FloatCmp, and String against
    // Integer is an error.
    ExprP compare(COp op, ExprP l, ExprP r, const Token &t)
    {
        Kind a = l->type->kind, b = r->type->kind;
        Expr *lp = l.get(), *rp = r.get();
        ExprP out;
        if (a == Kind::Variant || b == Kind::Variant) {
            out = (mk(new VarCmp(op, std::move(l), std::move(r)), t, E.tBool));
        } else if (numeric(a) && numeric(b)) {
            if (intLike(a) && intLike(b))
                out = mk(makeIntCmp(op, std::move(l), std::move(r)), t, E.tBool);
            else
                out = (mk(new FloatCmp(op, std::move(l), std::move(r)), t, E.tBool));
        } else if ((strLike(a) && strLike(b)) || (a == Kind::Bool && b == Kind::Bool)) {
            out = (mk(new VarCmp(op, std::move(l), std::move(r)), t, E.tBool));
        } else if ((a == Kind::Class || a == Kind::Nil || a == Kind::Array || intLike(a))
                   && (b == Kind::Class || b == Kind::Nil || b == Kind::Array || intLike(b))
                   && (op == COp::Eq || op == COp::Ne)) {
            out = (mk(new VarCmp(op, std::move(l), std::move(r)), t, E.tBool));
        } else {
            err("Incompatible types", t);
        }
        return depthCheck(std::move(out), {lp, rp});
    }

    // A leading minus applies to the whole first term: "-a*b" parses a*b and negates it; a leading
    // plus is dropped.
    ExprP parseSimple()
    {
        const Token &t0 = cur();
        ExprP l;
        if (is(Tok::Minus)) {
            next();
            l = negate(parseTerm(), t0);
        } else {
            if (is(Tok::Plus))
                next();
            l = parseTerm();
        }
        // Additive operators are applied left to right, so "a - b + c" is (a - b) + c.
        while (is(Tok::Plus) || is(Tok::Minus) || is(Tok::KwOr) || is(Tok::KwXor)) {
            const Token &t = cur();
            next();
            ExprP r = parseTerm();
            l = binary(t.kind, std::move(l), std::move(r), t);
        }
        return l;
    }

    // Parses multiplicative operators left to right; AS is not a keyword token but an identifier
    // spelled AS, checked here so that it binds as tightly as * does.
    ExprP parseTerm()
    {
        ExprP l = parseFactor();
        while (true) {
            const Token &t = cur();
            if (is(Tok::Star) || is(Tok::Slash) || is(Tok::KwDiv) || is(Tok::KwMod) || is(Tok::KwAnd) || is(Tok::KwShl)
                || is(Tok::KwShr)) {
                next();
                ExprP r = parseFactor();
                l = binary(t.kind, std::move(l), std::move(r), t);
            } else if (is(Tok::Ident) && t.upper == "AS") {
                next();
                const Token &ct = cur();
                std::string u = ident();
                ClassInfo *cls = E.findClass(u);
                if (!cls)
                    err("Class type required", ct);
                auto n = mk(new AsExpr, t, &cls->type);
                n->x = std::move(l);
                n->cls = cls;
                n->check = true;
                Expr *kid = n->x.get();
                l = depthCheck(ExprP(std::move(n)), {kid});
            } else {
                return l;
            }
        }
    }

    // Constant Integer and Float operands are folded now; int-like values otherwise get IntNeg
    // typed Integer, so a negated enum becomes an Integer, Float gets FloatNeg and Variant gets a
    // late unary node.
    ExprP negate(ExprP e, const Token &t)
    {
        Kind k = e->type->kind;
        Expr *ep = e.get();
        if (e->isConst() && (k == Kind::Int || k == Kind::Float)) {
            Value v = e->eval(E.ctx);
            return ExprP(mk(new ConstExpr(opNeg(v)), t, e->type));
        }
        if (intLike(k))
            return depthCheck(ExprP(mk(new IntNeg(std::move(e)), t, E.tInt)), {ep});
        if (k == Kind::Float)
            return depthCheck(ExprP(mk(new FloatNeg(std::move(e)), t, E.tFloat)), {ep});
        if (k == Kind::Variant)
            return depthCheck(ExprP(mk(new VarUnary(true, std::move(e)), t, E.tVariant)), {ep});
        err("Incompatible types", t);
    }

    // Builds the node for one binary operator from the operand kinds and folds it into a constant
    // when both operands are constant and the result is not Variant.
    ExprP binary(Tok op, ExprP l, ExprP r, const Token &t)
    {
        Kind a = l->type->kind, b = r->type->kind;
        Expr *lp = l.get(), *rp = r.get();
        ExprP out;
        bool var = a == Kind::Variant || b == Kind::Variant;
        bool fold = l->isConst() && r->isConst();
        switch (op) {
        case Tok::Plus:
            // Two strings or chars give a flat Concat node whose parts are the operands in order.
            if (!var && strLike(a) && strLike(b)) {
                auto c = mk(new Concat, t, E.tString);
                // A chain of + is one flat node, however long.
                if (auto *lc = dynamic_cast<Concat *>(l.get())) {
                    c->parts = std::move(lc->parts);
                    // Depth grows only with the depth of the right operands, not with the length
                    // of the chain, so long string sums stay under the limit.
                    c->depth = std::max(lc->depth, r->depth + 1);
                } else {
                    c->depth = std::max(l->depth, r->depth) + 1;
                    c->parts.push_back(std::move(l));
                }
                if (c->depth > 1000)
                    err("Expression is too complex", t);
                c->parts.push_back(std::move(r));
                out = std::move(c);
                break;
            }
            // A + that is not a string concatenation is handled as arithmetic below.
            [[fallthrough]];
        case Tok::Minus:
        case Tok::Star:
            if (var) {
                // With a Variant operand, Boolean, class and array operands are still rejected at
                // compile time.
                if ((a == Kind::Bool || a == Kind::Class || a == Kind::Array)
                    || (b == Kind::Bool || b == Kind::Class || b == Kind::Array))
                    err("Incompatible types", t);
                out = (mk(new VarBin(op, std::move(l), std::move(r)), t, E.tVariant));
            } else if (numeric(a) && numeric(b)) {
                // Two int-like operands give integer arithmetic typed Integer, otherwise float
                // arithmetic: 1 + 2.5 becomes a FloatBin Add typed Float.
                if (intLike(a) && intLike(b))
                    out = mk(makeIntBin(op == Tok::Plus        ? IOp::Add
                                            : op == Tok::Minus ? IOp::Sub
                                                               : IOp::Mul,
                                        std::move(l), std::move(r)),
                             t, E.tInt);
                else
                    out = (mk(new FloatBin(op == Tok::Plus        ? FOp::Add
                                               : op == Tok::Minus ? FOp::Sub
                                                                  : FOp::Mul,
                                           std::move(l), std::move(r)),
                              t, E.tFloat));
            } else {
                err("Incompatible types", t);
            }
            break;
        case Tok::Slash:
            // "/" is always real division: 7 / 2 gives a Float node whose value is 3.5.
            if (var)
                out = (mk(new VarBin(op, std::move(l), std::move(r)), t, E.tVariant));
            else if (numeric(a) && numeric(b))
                out = (mk(new FloatBin(FOp::Div, std::move(l), std::move(r)), t, E.tFloat));
            else
                err("Incompatible types", t);
            break;
        // div, mod, shl and shr accept only int-like operands, or a Variant which defers the check
        // to run time.
        case Tok::KwDiv:
        case Tok::KwMod:
        case Tok::KwShl:
        case Tok::KwShr:
            if (var) {
                out = (mk(new VarBin(op, std::move(l), std::move(r)), t, E.tVariant));
            } else if (intLike(a) && intLike(b)) {
                IOp o = op == Tok::KwDiv ? IOp::Div
                    : op == Tok::KwMod   ? IOp::Mod
                    : op == Tok::KwShl   ? IOp::Shl
                                         : IOp::Shr;
                out = mk(makeIntBin(o, std::move(l), std::move(r)), t, E.tInt);
            } else {
                err("Incompatible types", t);
            }
            break;
        case Tok::KwAnd:
        case Tok::KwOr:
        case Tok::KwXor:
            // Two Booleans give logical nodes and two int-like values give bitwise ones; Boolean
            // is tested before Variant, so a Boolean paired with a Variant goes to the Variant
            // node.
            if (a == Kind::Bool && b == Kind::Bool) {
                if (op == Tok::KwAnd)
                    out = (mk(new BoolAnd(std::move(l), std::move(r)), t, E.tBool));
                else if (op == Tok::KwOr)
                    out = (mk(new BoolOr(std::move(l), std::move(r)), t, E.tBool));
                else
                    out = (mk(new BoolXor(std::move(l), std::move(r)), t, E.tBool));
            } else if (var) {
                out = (mk(new VarBin(op, std::move(l), std::move(r)), t, E.tVariant));
            } else if (intLike(a) && intLike(b)) {
                IOp o = op == Tok::KwAnd ? IOp::And : op == Tok::KwOr ? IOp::Or : IOp::Xor;
                out = mk(makeIntBin(o, std::move(l), std::move(r)), t, E.tInt);
            } else {
                err("Incompatible types", t);
            }
            break;
        default: err("Expression expected", t);
        }
        // Concat already checked its own depth above.
        if (!dynamic_cast<Concat *>(out.get()))
            out = depthCheck(std::move(out), {lp, rp});
        // Concatenations are not folded: folding a long chain piece by piece would
        // copy the growing string each time; at run time it is built once.
        if (fold && out->type->kind != Kind::Variant && !dynamic_cast<Concat *>(out.get())) {
            // Folding runs the new node once with the engine context: 2 * 3 becomes the constant 6
            // typed Integer, and an error raised while evaluating is reported as a compile error
            // at the operator.
            try {
                Value v = out->eval(E.ctx);
                const TypeInfo *ty = out->type;
                return ExprP(mk(new ConstExpr(std::move(v)), t, ty));
            } catch (ScriptError &e) {
                err(e.message, t);
            }
        }
        return out;
    }

    ExprP constExpr(Value v, const TypeInfo *ty, const Token &t)
    {
        return ExprP(mk(new ConstExpr(std::move(v)), t, ty));
    }

    // Parses literals, parenthesised expressions, NOT, unary minus, @name, set literals and
    // designators.
    ExprP parseFactor()
    {
        const Token &t = cur();
        switch (t.kind) {
        // Literals become constants directly, so they fold with neighbouring constants in
        // binary().
        case Tok::Int: next(); return constExpr(Value::integer(t.ival), E.tInt, t);
        case Tok::Float: next(); return constExpr(Value::number(t.fval), E.tFloat, t);
        case Tok::Str:
            next();
            return constExpr(Value::string(t.str), E.tString, t); // a one-character literal is a String too
        // Postfix operations may follow a closing parenthesis, as in "(x as TFoo).Name".
        case Tok::LParen: {
            next();
            Nest g(*this);
            ExprP e = parseExpr();
            expect(Tok::RParen, "')' expected");
            return postfix(std::move(e), t);
        }
        // NOT folds constant Booleans and int-like constants; otherwise it is logical on Boolean,
        // bitwise on int-like values and late-bound on Variant.
        case Tok::KwNot: {
            next();
            ExprP e = parseFactor();
            Kind k = e->type->kind;
            Expr *ep = e.get();
            if (e->isConst() && (k == Kind::Bool || intLike(k)))
                return constExpr(opNot(e->eval(E.ctx)), e->type, t);
            if (k == Kind::Bool)
                return depthCheck(ExprP(mk(new BoolNot(std::move(e)), t, E.tBool)), {ep});
            if (intLike(k))
                return depthCheck(ExprP(mk(new IntNot(std::move(e)), t, E.tInt)), {ep});
            if (k == Kind::Variant)
                return depthCheck(ExprP(mk(new VarUnary(false, std::move(e)), t, E.tVariant)), {ep});
            err("Incompatible types", t);
        }
        // Unary minus inside a factor lets "a * -b" parse.
        case Tok::Minus: {
            next();
            return negate(parseFactor(), t);
        }
        // "@Name" yields the name exactly as written, as a string constant; the name is not looked
        // up.
        case Tok::At: {
            next();
            const Token &n = cur();
            ident();
            return constExpr(Value::fromUtf8(n.text), E.tString, t);
        }
        case Tok::LBracket: {
            // A set literal in an expression is typed as a plain array.
            auto s = mk(new SetLit, t, E.tArray);
            parseSetItems(s->items);
            return ExprP(std::move(s));
        }
        case Tok::Ident: return parseDesignator();
        default: err("Expression expected");
        }
    }

    // ------------------------------------------------------------ designators

    ExprP withTemp(const WithEntry &w, const Token &t)
    {
        // Reads the hidden slot that holds a with subject.
        auto v = mk(new VarExpr(w.level, w.slot), t, w.type);
        return ExprP(std::move(v));
    }

    // Resolves a name in a fixed order: members of class-typed with subjects, innermost first,
    // then scope symbols, then Inc, Dec and SetLength, then Length, High, Low and Assigned, then
    // host symbols, then class names, then the innermost Variant with subject, and otherwise it is
    // undeclared. A member of a with subject therefore hides a local variable of the same name.
    ExprP parseDesignator()
    {
        const Token &t = cur();
        const std::string &u = t.upper;
        // class-typed with objects first
        for (auto it = withs.rbegin(); it != withs.rend(); ++it) {
            if (it->type->kind != Kind::Class)
                continue;
            if (Member *m = E.findMember(it->type->cls, u)) {
                next();
                return postfix(member(withTemp(*it, t), it->type->cls, m, t), t);
            }
        }
        if (Sym *s = lookupScope(u)) {
            next();
            switch (s->k) {
            case Sym::Var:
                if (constMode)
                    err("Constant expression expected", t);
                return postfix(varExpr(*s, t), t);
            case Sym::Const: return postfix(constExpr(s->cval, s->type, t), t);
            case Sym::Routine: {
                if (constMode)
                    err("Constant expression expected", t);
                return postfix(scriptCall(s->r, t), t);
            }
            }
        }
        // Returned without postfix operations, since these are statements.
        if (ExprP b = builtinStatement(t))
            return b;
        if (ExprP b = builtin(t))
            return postfix(std::move(b), t);
        auto hit = E.host.find(u);
        if (hit != E.host.end()) {
            HostSymbol &hs = hit->second;
            next();
            switch (hs.kind) {
            case HostSymbol::Const: return postfix(constExpr(hs.value, hs.type, t), t);
            case HostSymbol::Var: {
                if (constMode)
                    err("Constant expression expected", t);
                auto v = mk(new HostVarExpr(hs.var, false), t, hs.type);
                return postfix(ExprP(std::move(v)), t);
            }
            case HostSymbol::Func: return postfix(hostCall(hs.fn, t), t);
            // A host type name is usable only as a cast: Integer(x) wraps x in a Convert to that
            // type, which does no compatibility check.
            case HostSymbol::Type: {
                // Simple-type casts such as Integer(x) or String(x).
                if (!is(Tok::LParen))
                    err("Expression expected", t);
                next();
                ExprP e = parseExpr();
                expect(Tok::RParen, "')' expected");
                const TypeInfo *ty = hs.type;
                auto c = mk(new Convert(std::move(e)), t, ty);
                return postfix(ExprP(std::move(c)), t);
            }
            }
        }
        // A class name can be an unchecked cast, a Class.Method or Class.Create call with no
        // receiver, or a bare name used as a string constant.
        if (ClassInfo *cls = E.findClass(u)) {
            next();
            if (accept(Tok::LParen)) { // typecast TButton(x): no run-time check
                ExprP e = parseExpr();
                expect(Tok::RParen, "')' expected");
                auto n = mk(new AsExpr, t, &cls->type);
                n->x = std::move(e);
                n->cls = cls;
                n->check = false;
                Expr *kid = n->x.get();
                return postfix(depthCheck(ExprP(std::move(n)), {kid}), t);
            }
            if (accept(Tok::Dot)) {
                const Token &mt = cur();
                if (!isWord())
                    err("Identifier expected");
                next();
                Member *m = E.findMember(cls, mt.upper);
                if (!m || (m->kind != Member::Ctor && m->kind != Member::Method))
                    err("Undeclared identifier: '" + mt.text + "'", mt);
                // Only constructors and methods are reachable through the class name; for a
                // constructor the call's type becomes the class type.
                return postfix(methodCall(nullptr, cls, m, mt, m->kind == Member::Ctor), t);
            }
            // A bare class name is its own reference (for "is" on the right and similar uses).
            return constExpr(Value::fromUtf8(cls->name), E.tString, t);
        }
        // The loop returns on its first Variant subject, so only the innermost Variant with
        // subject takes the unresolved name, as a member looked up late.
        for (auto it = withs.rbegin(); it != withs.rend(); ++it) {
            if (it->type->kind != Kind::Variant)
                continue;
            next();
            return postfix(lateMember(withTemp(*it, t), t), t);
        }
        err("Undeclared identifier: '" + t.text + "'", t);
    }

    // Routines that need the compiler's help: they take variables of any kind,
    // or arrays, or their result type depends on the argument.
    ExprP builtin(const Token &t)
    {
        // These names act only when followed by "(", so without one the name goes on to be looked
        // up among host symbols; a script symbol of the same name was already found before this is
        // called.
        const std::string &u = t.upper;
        if (u == "LENGTH" || u == "HIGH" || u == "LOW" || u == "ASSIGNED") {
            if (at(p + 1).kind != Tok::LParen)
                return nullptr;
            next();
            next();
            ExprP e = parseExpr();
            expect(Tok::RParen, "')' expected");
            // mode 0 gives the length, mode 1 the last index and mode 2 the first. For an array
            // with one dimension of low bound 2 and count 3, High gives 2 + 3 - 1 = 4 and Low
            // gives 2; for a string High is its length and Low is 1.
            struct LenExpr : IntExpr {
                ExprP e;
                int mode; // 0 length, 1 high, 2 low
                int64_t evalInt(Ctx &c) override
                {
                    Value v = e->eval(c);
                    if (mode == 0)
                        return arrayLength(v);
                    if (v.isArray()) {
                        const ArrRep &a = v.rawArr();
                        if (a.dims.empty())
                            return mode == 1 ? -1 : 0;
                        return mode == 1 ? a.dims[0].lo + a.dims[0].count - 1 : a.dims[0].lo;
                    }
                    if (v.isString())
                        return mode == 1 ? (int64_t)v.rawStr().size() : 1;
                    rtError("Array type required", "EVariantInvalidArgError");
                }
            };
            // Assigned is true for an object with a non-zero handle or an integer other than 0,
            // false for null or unassigned, and true for any other value.
            struct AssignedExpr : BoolExpr {
                ExprP e;
                bool evalBool(Ctx &c) override
                {
                    Value v = e->eval(c);
                    if (v.isObject())
                        return v.rawHandle() != 0;
                    if (v.isNull() || v.isUnassigned())
                        return false;
                    if (v.isInt())
                        return v.rawInt() != 0;
                    return true;
                }
            };
            Expr *ep = e.get();
            if (u == "ASSIGNED") {
                auto n = mk(new AssignedExpr, t, E.tBool);
                n->e = std::move(e);
                return depthCheck(ExprP(std::move(n)), {ep});
            }
            auto n = mk(new LenExpr, t, E.tInt);
            n->e = std::move(e);
            n->mode = u == "LENGTH" ? 0 : u == "HIGH" ? 1 : 2;
            return depthCheck(ExprP(std::move(n)), {ep});
        }
        return nullptr;
    }

    // Applies member access, indexing and default properties repeatedly to a designator, so
    // "a.b[1].c" is built left to right.
    ExprP postfix(ExprP e, const Token &start)
    {
        while (true) {
            const Token &t = cur();
            if (is(Tok::Dot)) {
                next();
                if (!isWord())
                    err("Identifier expected");
                const Token &mt = cur();
                Kind k = e->type->kind;
                // Class-typed receivers resolve members now; Variant and Integer receivers are
                // bound by name at run time, since an integer may hold an object handle.
                if (k == Kind::Class) {
                    Member *m = E.findMember(e->type->cls, mt.upper);
                    if (!m)
                        err("Undeclared identifier: '" + mt.text + "'", mt);
                    next();
                    ClassInfo *cls = e->type->cls;
                    e = member(std::move(e), cls, m, mt);
                } else if (k == Kind::Variant || k == Kind::Int) {
                    next();
                    e = lateMember(std::move(e), mt);
                } else if (strLike(k)) {
                    err("Strings doesn't have properties or methods", mt);
                } else {
                    err("Class type required", mt);
                }
            } else if (is(Tok::LBracket)) {
                Kind k = e->type->kind;
                // Indexing an object uses the first default property found walking up the parents;
                // member() reads the '[' itself, so the loop continues without consuming it.
                if (k == Kind::Class) {
                    ClassInfo *cls = e->type->cls;
                    Member *m = nullptr;
                    for (ClassInfo *c = cls; c && !m; c = c->parent)
                        if (!c->defaultProp.empty())
                            m = E.findMember(c, c->defaultProp);
                    if (!m)
                        err("Class " + cls->name + " does not have a default property", t);
                    e = member(std::move(e), cls, m, t);
                    continue;
                }
                // A string index gives a Char, an array index gives the element type or Variant
                // when it has none, and a Variant index gives a Variant; several comma-separated
                // indices go into one node.
                if (k != Kind::Array && k != Kind::Variant && !strLike(k))
                    err("Array type required", t);
                next();
                auto n = mk(new IndexExpr, t,
                            k == Kind::Array ? (e->type->elem ? e->type->elem : E.tVariant)
                                : strLike(k) ? E.tChar
                                             : E.tVariant);
                Expr *ep = e.get();
                n->base = std::move(e);
                do {
                    ExprP i = parseExpr();
                    n->idx.push_back(std::move(i));
                } while (accept(Tok::Comma));
                expect(Tok::RBracket, "']' expected");
                e = depthCheck(ExprP(std::move(n)), {ep});
            } else if (is(Tok::LParen) && e->type->kind == Kind::Variant
                       && dynamic_cast<LateMember *>(e.get()) == nullptr) {
                err("';' expected", t);
            } else {
                (void)start;
                return e;
            }
        }
    }

    ExprP member(ExprP recv, ClassInfo *cls, Member *m, const Token &t)
    {
        // Member types are filled in lazily and must be ready before m->type is read below.
        E.ensureMemberTypes(*m);
        Expr *rp = recv.get();
        switch (m->kind) {
        case Member::Prop: {
            auto n = mk(new PropExpr(std::move(recv), m), t, m->type);
            return depthCheck(ExprP(std::move(n)), {rp});
        }
        // Indices are coerced to the declared index types when there are any, and their count is
        // checked only then; the host is called under the member's name with ".GET" or ".SET"
        // appended.
        case Member::IndexedProp: {
            expect(Tok::LBracket, "'[' expected");
            auto n = mk(new IdxPropExpr, t, m->type);
            n->recv = std::move(recv);
            n->m = m;
            n->getName = m->upper + ".GET";
            n->setName = m->upper + ".SET";
            size_t k = 0;
            do {
                const Token &it = cur();
                ExprP i = parseExpr();
                if (k < m->indexTypes.size())
                    i = coerce(std::move(i), m->indexTypes[k], it);
                ++k;
                n->idx.push_back(std::move(i));
            } while (accept(Tok::Comma));
            expect(Tok::RBracket, "']' expected");
            if (!m->indexTypes.empty() && k != m->indexTypes.size())
                err(k < m->indexTypes.size() ? "Not enough actual parameters" : "Too many actual parameters", t);
            return depthCheck(ExprP(std::move(n)), {rp});
        }
        case Member::Event: {
            // An event property reads and writes the handler's name, hence the String type.
            auto n = mk(new EventExpr(std::move(recv), m), t, E.tString);
            return depthCheck(ExprP(std::move(n)), {rp});
        }
        case Member::Method:
        case Member::Ctor: return methodCall(std::move(recv), cls, m, t, false);
        }
        err("Undeclared identifier", t);
    }

    // Builds a host method or constructor call; the signature is parsed on first use and a bad one
    // is a compile error. A null receiver with a class set is a Class.Create style call, and
    // anyVar records whether any argument must be written back after the call.
    ExprP methodCall(ExprP recv, ClassInfo *cls, Member *m, const Token &t, bool ctor)
    {
        HostFunction &f = *m->fn;
        if (!E.ensureSignature(f))
            err("Bad declaration of " + m->name + ": " + f.sig.error, t);
        const TypeInfo *rt = ctor ? &cls->type : (f.sig.isFunc ? f.sig.result : E.tVoid);
        auto n = mk(new MethodCall, t, rt);
        Expr *rp = recv.get();
        n->recv = std::move(recv);
        n->cls = ctor ? cls : nullptr;
        n->m = m;
        n->a.params = &f.sig.params;
        parseArgs(f.sig.params, n->a.args, t);
        for (auto &pi : f.sig.params)
            n->a.anyVar |= pi.isVar;
        return depthCheck(ExprP(std::move(n)), {rp});
    }

    // Same as methodCall for a free host function: no receiver, result Void for procedures.
    ExprP hostCall(std::shared_ptr<HostFunction> fn, const Token &t)
    {
        if (!E.ensureSignature(*fn))
            err("Bad declaration of " + t.text + ": " + fn->sig.error, t);
        auto n = mk(new HostFuncCall, t, fn->sig.isFunc ? fn->sig.result : E.tVoid);
        n->fn = fn;
        n->a.params = &fn->sig.params;
        parseArgs(fn->sig.params, n->a.args, t);
        for (auto &pi : fn->sig.params)
            n->a.anyVar |= pi.isVar;
        return ExprP(std::move(n));
    }

    // intArg marks each value argument where both the parameter and the argument are int-like,
    // letting the call pass it without conversion; anyVar records a by-reference parameter.
    ExprP scriptCall(Routine *r, const Token &t)
    {
        auto n = mk(new ScriptCall, t, r->isFunc ? r->result : E.tVoid);
        n->r = r;
        parseArgs(r->params, n->args, t);
        for (size_t i = 0; i < n->args.size(); ++i) {
            n->intArg.push_back(!r->params[i].isVar && intLike(r->params[i].type->kind)
                                && intLike(n->args[i]->type->kind));
            if (r->params[i].isVar)
                n->anyVar = true;
        }
        return ExprP(std::move(n));
    }

    // Records the member name for lookup at run time: "(" makes it a call and "[" an indexed
    // access, with the arguments parsed but not type-checked; otherwise it is a plain property
    // read or write.
    ExprP lateMember(ExprP recv, const Token &t)
    {
        auto n = mk(new LateMember, t, E.tVariant);
        Expr *rp = recv.get();
        n->recv = std::move(recv);
        n->name = t.text;
        n->upper = t.upper;
        if (accept(Tok::LParen)) {
            n->call = true;
            if (!is(Tok::RParen)) {
                do
                    n->args.push_back(parseExpr());
                while (accept(Tok::Comma));
            }
            expect(Tok::RParen, "')' expected");
        } else if (accept(Tok::LBracket)) {
            n->indexed = true;
            do
                n->args.push_back(parseExpr());
            while (accept(Tok::Comma));
            expect(Tok::RBracket, "']' expected");
        }
        return depthCheck(ExprP(std::move(n)), {rp});
    }

    // Matches arguments to parameters by position. A by-reference parameter needs an assignable
    // expression of a compatible type; a value parameter is coerced. Parameters left over must all
    // have defaults: with (a: Integer; b: Integer = 2), f(1) passes and f() fails.
    void parseArgs(std::vector<ParamInfo> &params, std::vector<ExprP> &out, const Token &t)
    {
        if (accept(Tok::LParen)) {
            Nest g(*this);
            if (!is(Tok::RParen)) {
                do {
                    const Token &at = cur();
                    size_t k = out.size();
                    // More arguments than parameters is an error at the extra argument.
                    if (k >= params.size())
                        err("Too many actual parameters", at);
                    const ParamInfo &pi = params[k];
                    if (pi.isVar) {
                        ExprP e = parseExpr();
                        if (!e->assignable())
                            err("Variable required", at);
                        if (!assignCompat(pi.type, e->type) && pi.type->kind != Kind::Variant)
                            err("Incompatible types: '" + typeText(pi.type) + "', '" + typeText(e->type) + "'", at);
                        out.push_back(std::move(e));
                    } else {
                        ExprP e = parseExpr();
                        // A procedure call cannot be used as an argument value.
                        if (e->type->kind == Kind::Void)
                            err("Expression expected", at);
                        out.push_back(coerce(std::move(e), pi.type, at, false));
                    }
                } while (accept(Tok::Comma));
            }
            expect(Tok::RParen, "')' expected");
        }
        for (size_t k = out.size(); k < params.size(); ++k)
            if (!params[k].hasDefault)
                err("Not enough actual parameters", t);
    }

    // ------------------------------------------------------------ statements

    StmtP parseStatement()
    {
        Nest g(*this);
        const Token &t = cur();
        StmtP s;
        switch (t.kind) {
        case Tok::KwBegin: {
            next();
            auto b = parseBlockBody(Tok::KwEnd);
            expect(Tok::KwEnd, "'END' expected");
            s = std::move(b);
            break;
        }
        case Tok::KwIf: s = parseIf(); break;
        case Tok::KwWhile: {
            next();
            auto *w = new WhileStmt;
            // Owned at once, so an error in the condition or body frees the node.
            s.reset(w);
            w->cond = condition();
            expect(Tok::KwDo, "'DO' expected");
            ++loops;
            w->body = parseStatement();
            --loops;
            break;
        }
        case Tok::KwRepeat: {
            next();
            auto *r = new RepeatStmt;
            s.reset(r);
            ++loops;
            r->body = parseBlockBody(Tok::KwUntil);
            --loops;
            expect(Tok::KwUntil, "'UNTIL' expected");
            r->cond = condition();
            break;
        }
        case Tok::KwFor: s = parseFor(); break;
        case Tok::KwCase: s = parseCase(); break;
        case Tok::KwWith: s = parseWith(); break;
        case Tok::KwTry: s = parseTry(); break;
        case Tok::KwBreak:
        case Tok::KwContinue:
            if (!loops)
                err(std::string(t.kind == Tok::KwBreak ? "BREAK" : "CONTINUE") + " outside a loop");
            next();
            s.reset(new JumpStmt(t.kind == Tok::KwBreak ? Flow::Break : Flow::Continue));
            break;
        case Tok::KwExit:
            next();
            // Exit(value) becomes a block that stores the value in the function's Result slot and
            // then exits; outside a function the "(" is rejected.
            if (accept(Tok::LParen)) { // Exit(value) sets Result first
                Sym *r = sc->routine && sc->routine->isFunc ? lookupScope("RESULT") : nullptr;
                if (!r)
                    err("')' expected");
                ExprP v = coerce(parseExpr(), r->type, t);
                expect(Tok::RParen, "')' expected");
                auto *b = new Block;
                auto *a = new AssignVar;
                a->level = r->level;
                a->slot = r->slot;
                a->value = std::move(v);
                a->line = t.line, a->col = t.col, a->unit = unit;
                b->body.emplace_back(a);
                auto *j = new JumpStmt(Flow::Exit);
                j->line = t.line, j->col = t.col, j->unit = unit;
                b->body.emplace_back(j);
                s.reset(b);
            } else {
                s.reset(new JumpStmt(Flow::Exit));
            }
            break;
        case Tok::KwGoto: err("GOTO is not supported");
        case Tok::Ident:
            // RAISE is an ordinary identifier unless a script symbol called RAISE is visible,
            // which then takes precedence.
            if (t.upper == "RAISE" && !lookupScope("RAISE")) {
                s = parseRaise();
                break;
            }
            s = parseSimpleStatement();
            break;
        case Tok::LParen: s = parseSimpleStatement(); break;
        // Tokens that can end a statement give an empty statement, so "begin end", "; ;" and a ";"
        // before END are accepted.
        case Tok::Semi:
        case Tok::KwEnd:
        case Tok::KwUntil:
        case Tok::KwElse:
        case Tok::KwExcept:
        case Tok::KwFinally: s.reset(new EmptyStmt); break;
        default: err("Statement expected");
        }
        s->line = t.line;
        s->col = t.col;
        s->unit = unit;
        return s;
    }

    // Rejects void, string, char, real and array conditions; Boolean, int-like, Variant and other
    // kinds pass.
    ExprP condition()
    {
        const Token &t = cur();
        ExprP e = parseExpr();
        Kind k = e->type->kind;
        if (k == Kind::Void || k == Kind::String || k == Kind::Char || k == Kind::Float || k == Kind::Array)
            err("Incompatible types: 'Boolean', '" + typeText(e->type) + "'", t);
        return e;
    }

    // Reads statements separated by ';' up to the terminator, dropping empty ones; a list that
    // ends at END may also stop at EXCEPT or FINALLY, which is how try bodies are read.
    std::unique_ptr<Block> parseBlockBody(Tok terminator)
    {
        auto b = std::make_unique<Block>();
        const Token &t0 = cur();
        b->line = t0.line, b->col = t0.col, b->unit = unit;
        while (true) {
            StmtP s = parseStatement();
            if (!dynamic_cast<EmptyStmt *>(s.get()))
                b->body.push_back(std::move(s));
            if (accept(Tok::Semi))
                continue;
            if (is(terminator))
                break;
            if (terminator == Tok::KwEnd && (is(Tok::KwExcept) || is(Tok::KwFinally)))
                break;
            err("';' expected");
        }
        return b;
    }

    StmtP parseIf()
    {
        next();
        auto *s = new IfStmt;
        StmtP hold(s);
        s->cond = condition();
        expect(Tok::KwThen, "'THEN' expected");
        // "if c then else s" leaves the then part empty.
        if (!is(Tok::KwElse))
            s->then = parseStatement();
        // A ';' directly before ELSE ends the if statement, so it is reported at the ELSE.
        if (is(Tok::Semi) && at(p + 1).kind == Tok::KwElse)
            err("Statement expected", at(p + 1));
        if (accept(Tok::KwElse))
            s->els = parseStatement();
        // Empty branches are stored as null.
        if (s->then && dynamic_cast<EmptyStmt *>(s->then.get()))
            s->then.reset();
        if (s->els && dynamic_cast<EmptyStmt *>(s->els.get()))
            s->els.reset();
        return hold;
    }

    // The loop variable must be a plain variable; an int-like one gets the ForInt node, which
    // works on its slot, while Float and Variant ones get ForAny, which works through the variable
    // expression.
    StmtP parseFor()
    {
        next();
        const Token &vt = cur();
        ExprP v = parseDesignatorNoCall();
        auto *ve = dynamic_cast<VarExpr *>(v.get());
        Kind k = v->type->kind;
        if (!ve || !(intLike(k) || k == Kind::Float || k == Kind::Variant))
            err("For loop variable must be numeric variable", vt);
        expect(Tok::Assign, "':=' expected");
        const Token &ft = cur();
        ExprP from = forBound(parseExpr(), ft);
        bool down;
        if (accept(Tok::KwTo))
            down = false;
        else if (accept(Tok::KwDownto))
            down = true;
        else
            err("'TO' or 'DOWNTO' expected");
        const Token &tt = cur();
        ExprP to = forBound(parseExpr(), tt);
        expect(Tok::KwDo, "'DO' expected");
        ++loops;
        StmtP body = parseStatement();
        --loops;
        // An empty body is stored as null.
        if (dynamic_cast<EmptyStmt *>(body.get()))
            body.reset();
        if (intLike(k)) {
            auto *f = new ForInt;
            f->level = ve->level;
            f->slot = ve->slot;
            f->from = std::move(from);
            f->to = std::move(to);
            f->down = down;
            f->body = std::move(body);
            return StmtP(f);
        }
        auto *f = new ForAny;
        f->var = std::move(v);
        f->from = std::move(from);
        f->to = std::move(to);
        f->down = down;
        f->body = std::move(body);
        return StmtP(f);
    }

    // Loop bounds are read once and converted to integers; a real bound rounds.
    ExprP forBound(ExprP e, const Token &t)
    {
        Kind k = e->type->kind;
        // Variant and int-like bounds pass unchanged, a real bound gets a Convert to Integer, and
        // anything else is an error.
        if (k == Kind::Variant || intLike(k))
            return e;
        if (k != Kind::Float)
            err("Incompatible types: 'Integer', '" + typeText(e->type) + "'", t);
        auto c = mk(new Convert(std::move(e)), t, E.tInt);
        return ExprP(std::move(c));
    }

    // Requires an identifier first and then parses a full designator.
    ExprP parseDesignatorNoCall()
    {
        if (!is(Tok::Ident))
            err("Identifier expected");
        return parseDesignator();
    }

    // Each branch has one or more labels, single values or ranges, then ':' and a statement; the
    // ';' after the last branch may be left out.
    StmtP parseCase()
    {
        next();
        auto *s = new CaseStmt;
        StmtP hold(s);
        s->sel = parseExpr();
        expect(Tok::KwOf, "'OF' expected");
        while (!is(Tok::KwElse) && !is(Tok::KwEnd)) {
            CaseStmt::Branch b;
            do {
                ExprP a = parseExpr();
                ExprP z;
                if (accept(Tok::DotDot))
                    z = parseExpr();
                b.labels.emplace_back(std::move(a), std::move(z));
            } while (accept(Tok::Comma));
            expect(Tok::Colon, "':' expected");
            b.body = parseStatement();
            s->branches.push_back(std::move(b));
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::KwElse)) {
            // else takes statements up to END, like a begin..end list.
            auto blk = parseBlockBody(Tok::KwEnd);
            s->els = std::move(blk);
        }
        expect(Tok::KwEnd, "'END' expected");
        return hold;
    }

    // Each subject is evaluated once into a new hidden slot of the current scope, and the
    // assignments run before the body in one block. Later subjects are searched first, so in "with
    // a, b do" a name found in both resolves to b. The subjects are taken off the stack once the
    // body is parsed.
    StmtP parseWith()
    {
        next();
        auto *blk = new Block;
        StmtP hold(blk);
        size_t pushed = 0;
        do {
            const Token &t = cur();
            ExprP e = parseExpr();
            Kind k = e->type->kind;
            if (k != Kind::Class && k != Kind::Variant)
                err("Class type required", t);
            int slot = newSlot(e->type, Value::object(0));
            auto *a = new AssignVar;
            a->level = sc->level;
            a->slot = slot;
            a->value = std::move(e);
            a->line = t.line, a->col = t.col, a->unit = unit;
            blk->body.emplace_back(a);
            withs.push_back({sc->level, slot, a->value->type});
            ++pushed;
        } while (accept(Tok::Comma));
        expect(Tok::KwDo, "'DO' expected");
        StmtP body = parseStatement();
        withs.resize(withs.size() - pushed);
        blk->body.push_back(std::move(body));
        return hold;
    }

    // A try has either FINALLY or EXCEPT, never both; the body list stops at whichever appears.
    StmtP parseTry()
    {
        next();
        auto body = parseBlockBody(Tok::KwEnd);
        if (accept(Tok::KwFinally)) {
            auto s = std::make_unique<TryFinally>();
            s->body = std::move(body);
            s->fin = parseBlockBody(Tok::KwEnd);
            expect(Tok::KwEnd, "'END' expected");
            return s;
        }
        if (accept(Tok::KwExcept)) {
            auto s = std::make_unique<TryExcept>();
            s->body = std::move(body);
            s->handler = parseBlockBody(Tok::KwEnd);
            expect(Tok::KwEnd, "'END' expected");
            return s;
        }
        err("'FINALLY' or 'EXCEPT' expected");
    }

    // A bare RAISE, followed by a token that ends a statement, re-raises; otherwise the expression
    // after it is raised.
    StmtP parseRaise()
    {
        next();
        auto *r = new RaiseStmt;
        StmtP hold(r);
        if (!is(Tok::Semi) && !is(Tok::KwEnd) && !is(Tok::KwElse) && !is(Tok::KwUntil) && !is(Tok::KwExcept)
            && !is(Tok::KwFinally))
            r->exc = parseExpr();
        return hold;
    }

    // Parses an assignment or a call statement; a statement starting with "(" goes through
    // parseFactor so a parenthesised designator can be the target.
    StmtP parseSimpleStatement()
    {
        const Token &t = cur();
        ExprP d = is(Tok::LParen) ? parseFactor() : parseDesignator();
        if (is(Tok::Assign)) {
            const Token &at = cur();
            next();
            if (!d->assignable())
                err("Left side cannot be assigned to", t);
            // Event properties take a handler name rather than a coerced value; a constant name is
            // checked here and any other value when it is stored.
            if (dynamic_cast<EventExpr *>(d.get())) {
                const Token &vt = cur();
                ExprP v = parseExpr();
                checkEventHandler(v.get(), vt);
                auto *s = new AssignStmt;
                s->target = std::move(d);
                s->value = std::move(v);
                return StmtP(s);
            }
            ExprP v = parseExpr();
            if (v->type->kind == Kind::Void)
                err("Expression expected", at);
            // The value is coerced to the target's type before the assignment node is chosen.
            v = coerce(std::move(v), d->type, at);
            return assignment(std::move(d), std::move(v));
        }
        // Without ':=' the designator must be a call of some kind; a bare variable gives
        // "Statement expected" when the statement ends there and "':=' expected" otherwise.
        if (!dynamic_cast<ScriptCall *>(d.get()) && !dynamic_cast<HostFuncCall *>(d.get())
            && !dynamic_cast<MethodCall *>(d.get()) && !dynamic_cast<LateMember *>(d.get())
            && !dynamic_cast<BuiltinStmtExpr *>(d.get())) {
            if (is(Tok::Semi) || is(Tok::KwEnd) || is(Tok::KwElse) || is(Tok::KwUntil) || is(Tok::KwExcept)
                || is(Tok::KwFinally) || is(Tok::End))
                err("Statement expected", t);
            err("':=' expected");
        }
        if (auto *b = dynamic_cast<BuiltinStmtExpr *>(d.get()))
            return std::move(b->stmt);
        auto *s = new ExprStmt;
        s->e = std::move(d);
        return StmtP(s);
    }

    // Only a constant value is checked: nil or a zero handle clears the handler, an empty string
    // passes, and a non-empty string must name a procedure visible from here, not a function.
    void checkEventHandler(Expr *v, const Token &t)
    {
        if (!v->isConst())
            return;
        Value x = v->eval(E.ctx);
        if (x.isNull() || (x.isObject() && x.rawHandle() == 0))
            return;
        if (!x.isString())
            err("Incompatible types", t);
        if (x.rawStr().empty())
            return;
        std::string u = upperKey(x.toUtf8());
        Sym *s = lookupScope(u);
        if (!s || s->k != Sym::Routine || s->r->isFunc)
            err("Event handler must be a procedure", t);
    }

    // Picks a faster node when the target is a plain variable and falls back to AssignStmt
    // otherwise.
    StmtP assignment(ExprP d, ExprP v)
    {
        if (auto *ve = dynamic_cast<VarExpr *>(d.get())) {
            Kind k = d->type->kind;
            if (k == Kind::Int) {
                // "i := i + d" on an Integer becomes an in-place add; typeid requires the left
                // operand to be exactly a VarExpr of the same slot. whole keeps the arithmetic
                // node alive because delta points into it.
                if (auto *bin = dynamic_cast<IntBinBase *>(v.get());
                    bin && (bin->op == IOp::Add || bin->op == IOp::Sub)) {
                    auto *lv = typeid(*bin->l) == typeid(VarExpr) ? static_cast<VarExpr *>(bin->l.get()) : nullptr;
                    if (lv && lv->level == ve->level && lv->slot == ve->slot) {
                        auto *s = new AddToIntVar;
                        s->level = ve->level, s->slot = ve->slot, s->subtract = bin->op == IOp::Sub;
                        s->delta = bin->r.get();
                        s->whole = std::move(v);
                        return StmtP(s);
                    }
                }
            }
            if (intLike(k)) {
                auto *s = new AssignIntVar;
                s->level = ve->level, s->slot = ve->slot, s->value = std::move(v);
                return StmtP(s);
            }
            if (k == Kind::Float) {
                auto *s = new AssignFloatVar;
                s->level = ve->level, s->slot = ve->slot, s->value = std::move(v);
                return StmtP(s);
            }
            if (k == Kind::String) {
                // "s := s + a + b" on a String appends a and b to s in place instead of building a
                // new string.
                if (auto *c = dynamic_cast<Concat *>(v.get())) {
                    auto *first = dynamic_cast<VarExpr *>(c->parts[0].get());
                    if (first && first->level == ve->level && first->slot == ve->slot) {
                        auto *s = new AppendVar;
                        s->level = ve->level, s->slot = ve->slot;
                        for (size_t i = 1; i < c->parts.size(); ++i)
                            s->parts.push_back(std::move(c->parts[i]));
                        return StmtP(s);
                    }
                }
            }
            // A non-array value into an array variable goes to the general AssignStmt; otherwise a
            // differing kind gets a Convert, such as a String value stored into a Char variable.
            if (k != Kind::Array || v->type->kind == Kind::Array) {
                auto *s = new AssignVar;
                s->level = ve->level, s->slot = ve->slot;
                if (k == Kind::Variant || k == Kind::Array || k == v->type->kind)
                    s->value = std::move(v);
                else {
                    auto *cv = new Convert(std::move(v));
                    cv->type = d->type;
                    s->value.reset(cv);
                }
                return StmtP(s);
            }
        }
        auto *s = new AssignStmt;
        s->target = std::move(d);
        s->value = std::move(v);
        return StmtP(s);
    }

    // Handles Inc, Dec and SetLength when followed by "(", returning null otherwise so the name is
    // resolved normally; the first argument must be assignable.
    ExprP builtinStatement(const Token &t)
    {
        const std::string &u = t.upper;
        if (u != "INC" && u != "DEC" && u != "SETLENGTH")
            return nullptr;
        if (at(p + 1).kind != Tok::LParen)
            return nullptr;
        next();
        next();
        const Token &vt = cur();
        ExprP v = parseExpr();
        if (!v->assignable())
            err("Variable required", vt);
        auto bp = mk(new BuiltinStmtExpr, t, E.tVoid);
        BuiltinStmtExpr *b = bp.get();
        ExprP hold(std::move(bp));
        if (u == "SETLENGTH") {
            expect(Tok::Comma, "',' expected");
            ExprP n = coerce(parseExpr(), E.tInt, cur());
            expect(Tok::RParen, "')' expected");
            struct SetLen : Stmt {
                ExprP v, n;
                Flow exec(Ctx &c) override
                {
                    // A negative length counts as 0, and the size limit for the kind of value is
                    // checked before memory is charged.
                    int64_t len = n->evalInt(c);
                    if (len < 0)
                        len = 0;
                    bool isStr = v->type->kind == Kind::String;
                    if (len > (isStr ? (int64_t)valueCaps.maxString : valueCaps.maxArray))
                        rtError("Length is too large", "EOutOfMemory");
                    chargeMemory(size_t(len) * (isStr ? sizeof(char16_t) : sizeof(Value)));
                    // When the target gives a direct reference it is changed in place; otherwise a
                    // copy is changed and written back through assign.
                    Value *r = v->ref(c);
                    Value cur = r ? Value() : v->eval(c);
                    Value &x = r ? *r : cur;
                    if (x.isString() || v->type->kind == Kind::String) {
                        std::u16string &s = x.mutableStr();
                        // Growing a string pads it with spaces.
                        s.resize((size_t)len, u' ');
                    } else {
                        if (!x.isArray())
                            x = Value::array({});
                        ArrRep &a = x.mutableArr();
                        // Only one-dimensional arrays can be resized; new items take the element
                        // type's default, or null when the element type is unknown.
                        if (a.dims.size() != 1)
                            rtError("SetLength needs a one-dimensional array", "ERangeError");
                        Value fill =
                            v->type->kind == Kind::Array && v->type->elem ? defaultValue(v->type->elem) : Value::null();
                        a.items.resize((size_t)len, fill);
                        // The dimension's count is kept equal to the item count.
                        a.dims[0].count = len;
                    }
                    if (!r)
                        v->assign(c, std::move(cur));
                    return Flow::Normal;
                }
            };
            auto *s = new SetLen;
            s->v = std::move(v);
            s->n = std::move(n);
            b->stmt.reset(s);
        } else {
            // Inc and Dec reject a Float target; the optional step is coerced to Integer, and a
            // plain int-like variable gets the slot-based node.
            Kind k = v->type->kind;
            if (k == Kind::Float)
                err("Incompatible types: 'Integer', 'Extended'", vt);
            ExprP d;
            if (accept(Tok::Comma))
                d = coerce(parseExpr(), E.tInt, cur());
            expect(Tok::RParen, "')' expected");
            auto *ve = dynamic_cast<VarExpr *>(v.get());
            if (ve && intLike(k)) {
                auto *s = new IncVar;
                s->level = ve->level, s->slot = ve->slot, s->delta = std::move(d), s->dec = u == "DEC";
                b->stmt.reset(s);
            } else {
                auto *s = new IncAny;
                s->target = std::move(v), s->delta = std::move(d), s->dec = u == "DEC";
                b->stmt.reset(s);
            }
        }
        b->stmt->line = t.line, b->stmt->col = t.col, b->stmt->unit = unit;
        return hold;
    }

    // ------------------------------------------------------------ declarations

    std::vector<StmtP> pendingInits;

    // Each entry is "Name = constant expression"; typed constants are refused with "'=' expected",
    // and a Char constant is stored with String type.
    void parseConstSection()
    {
        next();
        while (is(Tok::Ident)) {
            const Token &n = cur();
            next();
            if (is(Tok::Colon))
                err("'=' expected");
            expect(Tok::Eq, "'=' expected");
            const TypeInfo *ty;
            Value v = constValue(&ty);
            expect(Tok::Semi, "';' expected");
            Sym s;
            s.k = Sym::Const;
            s.type = ty->kind == Kind::Char ? E.tString : ty;
            s.cval = v;
            declare(n.upper, s, n);
        }
    }

    // Parameter list and result of a routine header, shared with host declarations.
    void parseParams(std::vector<ParamInfo> &out)
    {
        if (!accept(Tok::LParen))
            return;
        if (accept(Tok::RParen))
            return;
        do {
            bool isVar = false;
            if (accept(Tok::KwVar))
                isVar = true;
            else if (accept(Tok::KwConst)) {
            } else if (is(Tok::Ident) && cur().upper == "OUT" && at(p + 1).kind == Tok::Ident) {
                next();
                isVar = true;
            }
            std::vector<std::string> names;
            do {
                if (!is(Tok::Ident))
                    err("Identifier expected");
                names.push_back(cur().text);
                next();
            } while (accept(Tok::Comma));
            const TypeInfo *ty = E.tVariant;
            if (hostOnly && !is(Tok::Colon)) {
                // untyped parameters in host declarations take anything
            } else {
                expect(Tok::Colon, "':' expected");
                ty = parseType(nullptr);
            }
            bool hasDef = false;
            Value def;
            if (accept(Tok::Eq)) {
                hasDef = true;
                // The default is converted to the parameter's type once, here.
                def = convertTo(constValue(), ty);
            }
            for (auto &n : names) {
                ParamInfo pi;
                pi.name = n;
                pi.type = ty;
                pi.isVar = isVar;
                pi.hasDefault = hasDef;
                pi.def = hasDef ? def : defaultValue(ty);
                out.push_back(std::move(pi));
            }
        } while (accept(Tok::Semi));
        expect(Tok::RParen, "')' expected");
    }

    struct Header {
        std::string name, upper;
        const Token *tok;
        bool isFunc;
        std::vector<ParamInfo> params;
        const TypeInfo *result;
    };
    // Reads "procedure|function Name(params)[: type];" and leaves the position after the ';'.
    Header parseHeader()
    {
        Header h;
        h.isFunc = is(Tok::KwFunction);
        next();
        h.tok = &cur();
        if (!is(Tok::Ident))
            err("Identifier expected");
        h.name = cur().text;
        h.upper = cur().upper;
        next();
        parseParams(h.params);
        h.result = E.tVoid;
        if (h.isFunc) {
            expect(Tok::Colon, "':' expected");
            h.result = parseType(nullptr);
        }
        expect(Tok::Semi, "';' expected");
        return h;
    }

    // First pass over a scope's declarations: declare its routines.
    void prepass(size_t from)
    {
        size_t save = p;
        size_t q = from;
        int guard = 0;
        while (q < T->size() && ++guard < 1000000) {
            Tok k = (*T)[q].kind;
            if (k == Tok::KwBegin || k == Tok::End)
                break;
            if (k == Tok::KwProcedure || k == Tok::KwFunction) {
                p = q;
                try {
                    Header h = parseHeader();
                    if (!sc->syms.count(h.upper)) {
                        auto r = std::make_unique<Routine>();
                        r->name = h.name;
                        r->upper = h.upper;
                        r->isFunc = h.isFunc;
                        r->params = std::move(h.params);
                        r->result = h.result;
                        r->level = sc->level + 1;
                        r->predeclared = true;
                        r->headerTok = q;
                        r->unit = unit;
                        Sym s;
                        s.k = Sym::Routine;
                        s.r = r.get();
                        sc->syms.emplace(h.upper, s);
                        if (sc->level == 0)
                            P.globalRoutines[h.upper] = r.get();
                        P.routines.push_back(std::move(r));
                    }
                    q = skipRoutine(p, 0);
                } catch (ScriptError &) {
                    break; // the main pass reports it
                }
                continue;
            }
            ++q;
        }
        p = save;
    }
    // From just after a header: skip nested declarations and the body.
    size_t skipRoutine(size_t q, int depth)
    {
        // Past the nesting limit the skip jumps to the last token.
        if (depth > E.limits.maxNesting)
            return T->size() - 1;
        while (q < T->size()) {
            Tok k = (*T)[q].kind;
            if (k == Tok::End)
                return q;
            if (k == Tok::KwBegin)
                break;
            if (k == Tok::KwProcedure || k == Tok::KwFunction) {
                int paren = 0;
                ++q;
                while (q < T->size() && (*T)[q].kind != Tok::End) {
                    Tok x = (*T)[q].kind;
                    if (x == Tok::LParen)
                        ++paren;
                    else if (x == Tok::RParen)
                        --paren;
                    else if (x == Tok::Semi && paren <= 0)
                        break;
                    ++q;
                }
                q = skipRoutine(q + 1, depth + 1);
                continue;
            }
            ++q;
        }
        int d = 0;
        while (q < T->size()) {
            Tok k = (*T)[q].kind;
            if (k == Tok::End)
                return q;
            if (k == Tok::KwBegin || k == Tok::KwCase || k == Tok::KwTry)
                ++d;
            else if (k == Tok::KwEnd) {
                --d;
                if (d <= 0) {
                    ++q;
                    break;
                }
            }
            ++q;
        }
        if (q < T->size() && (*T)[q].kind == Tok::Semi)
            ++q;
        return q;
    }

    // Parses a full routine definition: a predeclared, not yet defined routine of the same name is
    // filled in, and any other existing name is an error. Frame slot 0 holds Result and the
    // parameters take slots 1 to n, the layout runRoutine relies on.
    void parseRoutine()
    {
        const Token &kw = cur();
        Header h = parseHeader();
        Routine *r = nullptr;
        auto it = sc->syms.find(h.upper);
        if (it != sc->syms.end()) {
            if (it->second.k == Sym::Routine && it->second.r->predeclared && !it->second.r->defined)
                r = it->second.r;
            else
                err("Identifier redeclared: '" + h.name + "'", *h.tok);
        }
        if (!r) {
            auto nr = std::make_unique<Routine>();
            r = nr.get();
            P.routines.push_back(std::move(nr));
            Sym s;
            s.k = Sym::Routine;
            s.r = r;
            sc->syms.emplace(h.upper, s);
            if (sc->level == 0)
                P.globalRoutines[h.upper] = r;
        }
        r->name = h.name;
        r->upper = h.upper;
        r->isFunc = h.isFunc;
        r->params = std::move(h.params);
        r->result = h.result;
        r->level = sc->level + 1;
        r->defined = true;
        r->unit = unit;
        if (r->level >= kMaxLevels)
            err("Routines are nested too deeply", kw);
        // The frame template starts with only the result slot, set to the result type's default
        // for a function.
        r->frameInit.assign(1, h.isFunc ? defaultValue(h.result) : Value());
        r->frameSize = 1;
        auto scope = std::make_unique<Scope>();
        scope->parent = sc;
        scope->level = r->level;
        scope->routine = r;
        Scope *outer = sc;
        sc = scope.get();
        if (h.isFunc) {
            Sym res;
            res.k = Sym::Var;
            res.type = h.result;
            res.level = r->level;
            res.slot = 0;
            sc->syms.emplace("RESULT", res);
        }
        for (auto &pi : r->params) {
            int slot = newSlot(pi.type, defaultValue(pi.type));
            Sym s;
            s.k = Sym::Var;
            s.type = pi.type;
            s.level = r->level;
            s.slot = slot;
            std::string u = upperKey(pi.name);
            // A parameter may reuse the name RESULT, and it then replaces the Result symbol.
            if (sc->syms.count(u) && u != "RESULT")
                err("Identifier redeclared: '" + pi.name + "'", kw);
            sc->syms[u] = s;
        }
        // With subjects and loop counts of the enclosing code do not reach into the routine body.
        auto savedWiths = std::move(withs);
        withs.clear();
        int savedLoops = loops;
        loops = 0;
        r->body = parseBlock();
        // A body of one statement runs without the block around it.
        if (auto *b = dynamic_cast<Block *>(r->body.get());
            b && b->body.size() == 1 && !dynamic_cast<JumpStmt *>(b->body[0].get())) {
            StmtP only = std::move(b->body[0]);
            r->body = std::move(only);
        }
        loops = savedLoops;
        withs = std::move(savedWiths);
        expect(Tok::Semi, "';' expected");
        sc = outer;
        // Kept for compileExpression, which looks the routine up here while it runs.
        routineScopes[r] = scope.get();
        ownedScopes.push_back(std::move(scope));
    }
    std::unordered_map<const Routine *, Scope *> routineScopes;

    // Declarations followed by begin..end; initialisers run first.
    std::unique_ptr<Block> parseBlock()
    {
        prepass(p);
        auto savedInits = std::move(pendingInits);
        pendingInits.clear();
        while (true) {
            if (is(Tok::KwVar))
                parseVarSectionTracked();
            else if (is(Tok::KwConst))
                parseConstSection();
            else if (is(Tok::KwProcedure) || is(Tok::KwFunction))
                parseRoutine();
            else
                break;
        }
        if (!is(Tok::KwBegin))
            err("'BEGIN' expected");
        next();
        auto body = parseBlockBody(Tok::KwEnd);
        expect(Tok::KwEnd, "'END' expected");
        // Variable initialisers run before the first statement of the body.
        if (!pendingInits.empty()) {
            auto b = std::make_unique<Block>();
            for (auto &s : pendingInits)
                b->body.push_back(std::move(s));
            for (auto &s : body->body)
                b->body.push_back(std::move(s));
            b->line = body->line, b->col = body->col, b->unit = body->unit;
            body = std::move(b);
        }
        pendingInits = std::move(savedInits);
        return body;
    }
    // The initialiser after '=' is parsed once to find its end and check it, then parsed again
    // from initStart for each name, so each variable gets its own tree: "a, b: Integer = 5;" makes
    // two assignments of 5, each queued in pendingInits. The position then jumps to just past the
    // ';'.
    void parseVarSectionTracked()
    {
        // Find each '=' initialiser start lazily: parseVarSection re-reads from initTok.
        size_t save = p;
        (void)save;
        next();
        while (is(Tok::Ident)) {
            std::vector<const Token *> names;
            do {
                if (!is(Tok::Ident))
                    err("Identifier expected");
                names.push_back(&cur());
                next();
            } while (accept(Tok::Comma));
            expect(Tok::Colon, "':' expected");
            ArrShape shape;
            const TypeInfo *ty = parseType(&shape);
            size_t initStart = 0;
            const Token &it = cur();
            if (accept(Tok::Eq)) {
                initStart = p;
                parseExpr(); // checked now, compiled per name below
            }
            size_t after = p;
            expect(Tok::Semi, "';' expected");
            size_t resume = p;
            for (const Token *n : names) {
                Value init;
                try {
                    init = initialValue(ty, shape);
                } catch (ScriptError &e) {
                    // An error while building a static array's initial value is reported at the
                    // variable's name.
                    err(e.message, *n);
                }
                int slot = newSlot(ty, std::move(init));
                Sym s;
                s.k = Sym::Var;
                s.type = ty;
                s.level = sc->level;
                s.slot = slot;
                declare(n->upper, s, *n);
                if (sc->level == 0)
                    P.globalSlots[n->upper] = slot;
                if (initStart) {
                    p = initStart;
                    ExprP v = coerce(parseExpr(), ty, it);
                    auto *a = new AssignVar;
                    a->level = s.level, a->slot = slot, a->value = std::move(v);
                    a->line = n->line, a->col = n->col, a->unit = unit;
                    pendingInits.emplace_back(a);
                }
            }
            (void)after;
            p = resume;
        }
    }

    // ------------------------------------------------------------ units

    // Finds a unit: the host's loader first, then the folder of the unit that
    // names it, then the include path. The key identifies the unit however it
    // was named, so that 'u.pas' and 'units/u.pas' load the same file once.
    struct FoundUnit {
        std::string key, dir;
        std::vector<Token> toks;
    };
    // Returns the unit's tokens, a key that identifies it however it was named, and the folder
    // that later relative uses from it are resolved against.
    FoundUnit findUnit(const std::string &name, const Token &at)
    {
        FoundUnit f;
        if (cachedUnits) {
            // With cached tokens the name is first mapped through the recorded aliases to its key.
            auto al = P.unitAliases.find(upperKey(name));
            std::string key = al != P.unitAliases.end() ? al->second : name;
            auto it = cachedUnits->find(key);
            if (it == cachedUnits->end())
                err("Unit '" + name + "' is missing from the compiled cache", at);
            f.key = key;
            f.toks = it->second;
            return f;
        }
        std::optional<std::string> text;
        if (E.unitLoader)
            text = E.unitLoader(name);
        if (text) {
            // Units from the host's loader get a key built from the uppercase name and no folder.
            f.key = "@" + upperKey(name);
        } else {
            std::vector<std::string> candidates;
            auto join = [](const std::string &d, const std::string &n) {
                return d.empty() ? n : (d.back() == '/' ? d + n : d + "/" + n);
            };
            // A name starting with '/' is also tried as it stands.
            if (!name.empty() && name[0] == '/')
                candidates.push_back(name);
            // The folder of the unit being compiled, or the main folder for the main program.
            const std::string &here = dirs.empty() ? E.mainDir : dirs.back();
            if (!here.empty())
                candidates.push_back(join(here, name));
            for (auto &d : E.includePath)
                candidates.push_back(join(d, name));
            for (auto &c : candidates) {
                std::ifstream in(c, std::ios::binary);
                if (in) {
                    std::ostringstream ss;
                    ss << in.rdbuf();
                    text = ss.str();
                    std::error_code ec;
                    auto canon = std::filesystem::weakly_canonical(c, ec);
                    // The canonical path is the key when it can be computed, otherwise the path as
                    // tried.
                    f.key = ec ? c : canon.string();
                    f.dir = std::filesystem::path(f.key).parent_path().string();
                    break;
                }
            }
        }
        if (!text)
            err("Cannot find unit '" + name + "'", at);
        try {
            // A tokenizer error is labelled with the unit's name before being passed on.
            f.toks = tokenize(*text);
        } catch (ScriptError &e) {
            e.unit = name;
            throw;
        }
        return f;
    }
    std::vector<std::string> dirs;

    // Compiles one unit: an optional "program Name;", an optional uses list of quoted names, then
    // a block ending in '.'. Each used unit that is not yet done is compiled first, recursively,
    // so its entry in P.units comes before the unit that uses it. Token vector, position, unit
    // index and unit name are restored at the end.
    void compileUnit(std::unique_ptr<UnitInfo> u)
    {
        std::string savedName = unitName;
        const std::vector<Token> *savedT = T;
        size_t savedP = p;
        uint16_t savedUnit = unit;
        unitName = u->name;
        T = &u->toks;
        p = 0;
        // Unit indices must fit the 16-bit field stamped into nodes.
        if (nextUnitIndex > 60000)
            err("Too many units");
        uint16_t myIndex = nextUnitIndex++;
        unit = myIndex;
        unitNames.resize(std::max<size_t>(unitNames.size(), (size_t)myIndex + 1));
        unitNames[myIndex] = u->name;
        if (accept(Tok::KwProgram)) {
            ident();
            expect(Tok::Semi, "';' expected");
        }
        if (accept(Tok::KwUses)) {
            do {
                const Token &t = cur();
                if (!is(Tok::Str))
                    err("String expected");
                std::string name = utf16ToUtf8(t.str);
                next();
                FoundUnit found = findUnit(name, t);
                std::string key = found.key;
                // The alias is recorded even when the unit is already done, so later lookups by
                // this spelling find the same key.
                P.unitAliases[upperKey(name)] = key;
                if (unitsActive.count(key))
                    err("Circular unit reference to '" + name + "'", t);
                if (!unitsDone.count(key)) {
                    auto nu = std::make_unique<UnitInfo>();
                    nu->name = name;
                    nu->key = key;
                    nu->toks = std::move(found.toks);
                    unitsActive.insert(key);
                    dirs.push_back(found.dir);
                    compileUnit(std::move(nu));
                    dirs.pop_back();
                    unitsActive.erase(key);
                    unitsDone.insert(key);
                }
            } while (accept(Tok::Comma));
            expect(Tok::Semi, "';' expected");
        }
        u->init = parseBlock();
        // The '.' is checked but not consumed.
        if (!is(Tok::Dot))
            err("'.' expected");
        u->init->unit = myIndex;
        P.units.push_back(std::move(u));
        unitName = savedName;
        T = savedT;
        p = savedP;
        unit = savedUnit;
    }
    uint16_t nextUnitIndex = 0;
    std::vector<std::string> unitNames;
};

// ---------------------------------------------------------------- engine glue

void fillErrorPos(ScriptError &e, Ctx &c)
{
    if (e.hasPos || !c.cur)
        return;
    e.hasPos = true;
    e.line = (int)c.cur->line;
    e.col = (int)c.cur->col;
    if (c.eng->prog && c.cur->unit < c.eng->prog->unitNames.size())
        e.unit = c.eng->prog->unitNames[c.cur->unit];
}

// Runs the body and, on a script error, resets the stack pointer and depth saved on entry, since
// the error may have left calls half-finished, and then runs the handler.
Flow TryExcept::exec(Ctx &c)
{
    size_t sp = c.sp;
    int depth = c.depth;
    try {
        return body->exec(c);
    } catch (ScriptError &e) {
        fillErrorPos(e, c);
        c.sp = sp;
        c.depth = depth;
        // The engine's exception message and class variables, when present, are set before the
        // handler runs.
        if (c.eng->excMessage)
            *c.eng->excMessage = Value::fromUtf8(e.message);
        if (c.eng->excClass)
            *c.eng->excClass = Value::fromUtf8(e.className);
        // The error stays on the handling stack while the handler runs so a bare RAISE can find
        // it; Pop removes it even when the handler throws.
        c.handling.push_back(e);
        struct Pop {
            Ctx &c;
            ~Pop() { c.handling.pop_back(); }
        } pop{c};
        return handler->exec(c);
    }
}

Flow RaiseStmt::exec(Ctx &c)
{
    // A bare RAISE throws a copy of the error being handled with its position cleared, so the
    // RAISE statement's position is filled in.
    if (!exc) {
        if (c.handling.empty())
            rtError("Re-raising an exception is only possible in an except part");
        ScriptError e = c.handling.back();
        e.hasPos = false;
        throw e;
    }
    Value v = exc->eval(c);
    // Raising a string throws an error with that message.
    if (v.isString())
        rtError(v.toUtf8());
    uint32_t h = v.toHandle();
    HandleEntry &en = liveEntry(*c.eng, h);
    // An object raises an error named by its class, or "Exception" when it has none, with its
    // Message property as the text when the class has one.
    std::string cls = en.cls ? en.cls->name : "Exception";
    std::string msg;
    if (en.cls) {
        if (Member *m = c.eng->findMember(en.cls, "MESSAGE")) {
            std::vector<Value> none;
            msg = callHost(*c.eng, m->getter, h, en.ptr, en.cls, m->upper, none).toUtf8();
        }
    }
    // The exception object has served its purpose once raised.
    if (en.deleter) {
        auto d = std::move(en.deleter);
        void *ptr = en.ptr;
        c.eng->handles.invalidate(h);
        d(ptr);
    }
    throw ScriptError(msg, cls);
}

void EventExpr::assign(Ctx &c, Value v)
{
    // A string names the handler; null, unassigned, a zero handle or 0 clears it, and anything
    // else is an error.
    uint32_t h = recv->eval(c).toHandle();
    HandleEntry &en = liveEntry(*c.eng, h);
    std::string name;
    if (v.isString())
        name = v.toUtf8();
    else if (!(v.isNull() || v.isUnassigned() || (v.isObject() && v.rawHandle() == 0)
               || (v.isInt() && v.rawInt() == 0)))
        rtError("Event handler must be a procedure");
    // The name must be a global procedure and is replaced by the routine's own spelling.
    if (!name.empty() && c.eng->prog) {
        auto it = c.eng->prog->globalRoutines.find(upperKey(name));
        if (it == c.eng->prog->globalRoutines.end() || it->second->isFunc)
            rtError("Event handler must be a procedure");
        name = it->second->name;
    }
    // A member with no event callback ignores the assignment, after the checks above.
    if (!m->evt)
        return;
    EventSet ev{*c.eng->self, h, en.ptr, m->upper, name};
    // Host exceptions other than script errors become run-time script errors.
    try {
        m->evt(ev);
    } catch (ScriptError &) {
        throw;
    } catch (std::exception &ex) {
        rtError(ex.what());
    } catch (...) {
        rtError("The host raised an unknown error in " + m->name);
    }
}

// Finds a member by name on a live object's class at run time and makes sure its types are filled
// in; no class or no such member is a run-time error.
static Member *lateFind(Ctx &c, uint32_t h, HandleEntry *&en, const std::string &upper, const std::string &name)
{
    en = &liveEntry(*c.eng, h);
    if (!en->cls)
        rtError("Object has no class");
    Member *m = c.eng->findMember(en->cls, upper);
    if (!m)
        rtError("Undeclared identifier: '" + name + "'");
    c.eng->ensureMemberTypes(*m);
    return m;
}

// Evaluates the receiver and all arguments, then acts on the member's kind. A plain property with
// arguments indexes the value the getter returned; a method's arguments are converted, filled with
// defaults and passed to the host, and arguments bound to by-reference parameters are written back
// if assignable.
Value LateMember::eval(Ctx &c)
{
    Value r = recv->eval(c);
    uint32_t h = r.toHandle();
    HandleEntry *en;
    Member *m = lateFind(c, h, en, upper, name);
    std::vector<Value> vals;
    for (auto &a : args)
        vals.push_back(a->eval(c));
    switch (m->kind) {
    case Member::Prop: {
        if (!m->readable)
            rtError("Property " + m->name + " is write-only");
        std::vector<Value> none;
        Value v = fixResult(callHost(*c.eng, m->getter, h, en->ptr, en->cls, m->upper, none), m->type);
        if (!vals.empty())
            return indexValue(v, vals);
        return v;
    }
    case Member::IndexedProp:
        return fixResult(callHost(*c.eng, m->handler, h, en->ptr, en->cls, m->upper + ".GET", vals), m->type);
    case Member::Method:
    case Member::Ctor: {
        HostFunction &f = *m->fn;
        if (!c.eng->ensureSignature(f))
            rtError("Bad declaration of " + m->name + ": " + f.sig.error);
        if (vals.size() > f.sig.params.size())
            rtError("Too many actual parameters");
        for (size_t i = 0; i < vals.size(); ++i)
            vals[i] = convertTo(vals[i], f.sig.params[i].type);
        for (size_t i = vals.size(); i < f.sig.params.size(); ++i) {
            if (!f.sig.params[i].hasDefault)
                rtError("Not enough actual parameters");
            vals.push_back(f.sig.params[i].def);
        }
        size_t given = args.size();
        Value res = callHost(*c.eng, f.fn, h, en->ptr, en->cls, m->upper, vals);
        for (size_t i = 0; i < given; ++i)
            if (f.sig.params[i].isVar && args[i]->assignable())
                args[i]->assign(c, vals[i]);
        return fixResult(std::move(res), f.sig.isFunc ? f.sig.result : nullptr);
    }
    case Member::Event: return Value::string(std::u16string());
    }
    return Value();
}

// Stores into a member found by name at run time: properties through their setter, indexed
// properties with the value appended after the indices, events through the event logic.
void LateMember::assign(Ctx &c, Value v)
{
    uint32_t h = recv->eval(c).toHandle();
    HandleEntry *en;
    Member *m = lateFind(c, h, en, upper, name);
    std::vector<Value> vals;
    for (auto &a : args)
        vals.push_back(a->eval(c));
    switch (m->kind) {
    case Member::Prop: {
        if (!m->writable)
            rtError("Property " + m->name + " is read-only");
        std::vector<Value> one{convertTo(v, m->type)};
        callHost(*c.eng, m->setter, h, en->ptr, en->cls, m->upper, one);
        return;
    }
    case Member::IndexedProp:
        if (!m->writable)
            rtError("Property " + m->name + " is read-only");
        vals.push_back(convertTo(v, m->type));
        callHost(*c.eng, m->handler, h, en->ptr, en->cls, m->upper + ".SET", vals);
        return;
    case Member::Event: {
        // A temporary event node whose receiver yields the handle already found, so the event
        // checks are shared.
        EventExpr tmp(nullptr, m);
        struct Fixed : Expr {
            Value v;
            Value eval(Ctx &) override { return v; }
        };
        auto *f = new Fixed;
        f->v = Value::object(h);
        tmp.recv.reset(f);
        tmp.assign(c, std::move(v));
        return;
    }
    default: rtError("Left side cannot be assigned to");
    }
}

// Reads, or with `set` writes, the first default property found walking up the object's classes;
// it must be an indexed property.
Value IndexExpr::objectDefault(Ctx &c, const Value &obj, const Value *set)
{
    uint32_t h = obj.toHandle();
    HandleEntry &en = liveEntry(*c.eng, h);
    Member *m = nullptr;
    for (ClassInfo *k = en.cls; k && !m; k = k->parent)
        if (!k->defaultProp.empty())
            m = c.eng->findMember(k, k->defaultProp);
    if (!m || m->kind != Member::IndexedProp)
        rtError("Class " + (en.cls ? en.cls->name : std::string("?")) + " does not have a default property");
    c.eng->ensureMemberTypes(*m);
    std::vector<Value> vals;
    for (auto &i : idx)
        vals.push_back(i->eval(c));
    if (set) {
        vals.push_back(convertTo(*set, m->type));
        callHost(*c.eng, m->handler, h, en.ptr, en.cls, m->upper + ".SET", vals);
        return Value();
    }
    return fixResult(callHost(*c.eng, m->handler, h, en.ptr, en.cls, m->upper + ".GET", vals), m->type);
}

// Compiles the main unit and everything it uses into a new Program and installs it in the engine,
// starting the globals from their initial values.
void compileProgram(EngineImpl &E, std::unique_ptr<UnitInfo> mainUnit,
                    std::unordered_map<std::string, std::vector<Token>> *cached,
                    std::unordered_map<std::string, std::string> *aliases)
{
    auto prog = std::make_unique<Program>();
    if (aliases)
        prog->unitAliases = *aliases;
    auto comp = std::make_unique<Compiler>(E, *prog);
    auto global = std::make_unique<Scope>();
    comp->sc = global.get();
    comp->cachedUnits = cached;
    comp->compileUnit(std::move(mainUnit));
    prog->unitNames = comp->unitNames;
    // Keep the global scope for evaluate().
    comp->ownedScopes.push_back(std::move(global));
    comp->sc = comp->ownedScopes.back().get();
    comp->T = nullptr;
    E.prog = std::move(prog);
    E.globals = E.prog->globalInit;
    // The compiler is kept behind a type-erased pointer with a deleter of the right type, for
    // compileExpression.
    E.compilerState = std::shared_ptr<void>(comp.release(), [](void *p) { delete static_cast<Compiler *>(p); });
}

// Parses one expression against the compiled program, using the scope of the running routine when
// there is one and the global scope otherwise. Tokens, position and scope are put back on return
// or error; the whole text must be used and no global may be added.
std::unique_ptr<Expr> compileExpression(EngineImpl &E, const std::string &text)
{
    auto *comp = static_cast<Compiler *>(E.compilerState.get());
    if (!comp || !E.prog)
        throw ScriptError("No compiled script", "Exception");
    std::vector<Token> toks = tokenize(text);
    const std::vector<Token> *savedT = comp->T;
    size_t savedP = comp->p;
    comp->T = &toks;
    comp->p = 0;
    comp->unitName = "";
    comp->nest = 0;
    size_t globalsBefore = E.prog->globalInit.size();
    // Inside a running routine the expression also sees its parameters and locals.
    Scope *savedScope = comp->sc;
    if (E.ctx.running && E.ctx.routine) {
        auto it = comp->routineScopes.find(E.ctx.routine);
        if (it != comp->routineScopes.end())
            comp->sc = it->second;
    }
    struct Restore {
        Compiler *c;
        const std::vector<Token> *t;
        size_t p;
        Scope *sc;
        ~Restore() { c->T = t, c->p = p, c->sc = sc; }
    } restore{comp, savedT, savedP, savedScope};
    ExprP e = comp->parseExpr();
    if (!comp->is(Tok::End))
        comp->err("Unexpected text after the expression");
    if (E.prog->globalInit.size() != globalsBefore)
        comp->err("Expression expected");
    return e;
}

// Parses a host declaration into a Signature with hostOnly set, so untyped parameters and unknown
// types become Variant; errors are stored in sig.error with their position rather than thrown.
Signature parseSignature(EngineImpl &E, const std::string &decl)
{
    Signature sig;
    Program dummy;
    Compiler comp(E, dummy);
    Scope hostScope;
    comp.sc = &hostScope;
    comp.hostOnly = true;
    std::vector<Token> toks;
    try {
        toks = tokenize(decl);
        comp.T = &toks;
        bool ctor = false;
        // CONSTRUCTOR and DESTRUCTOR are taken in place of PROCEDURE or FUNCTION.
        if (comp.is(Tok::Ident) && (comp.cur().upper == "CONSTRUCTOR" || comp.cur().upper == "DESTRUCTOR"))
            ctor = comp.cur().upper == "CONSTRUCTOR";
        else if (!comp.is(Tok::KwFunction) && !comp.is(Tok::KwProcedure))
            comp.err("'procedure' or 'function' expected");
        sig.isFunc = comp.is(Tok::KwFunction);
        comp.next();
        if (!comp.is(Tok::Ident))
            comp.err("Identifier expected");
        sig.name = comp.cur().text;
        sig.upper = comp.cur().upper;
        comp.next();
        comp.parseParams(sig.params);
        // A function written without a result type returns Variant.
        sig.result = sig.isFunc ? E.tVariant : E.tVoid;
        // Host declarations sometimes give a procedure a result type; it then returns one.
        if (comp.accept(Tok::Colon)) {
            sig.isFunc = true;
            if (comp.is(Tok::KwArray))
                sig.result = comp.parseType(nullptr);
            else
                sig.result = comp.parseTypeName();
        }
        sig.isCtor = ctor;
        comp.accept(Tok::Semi);
        if (!comp.is(Tok::End))
            comp.err("Unexpected text after the declaration");
        sig.parsed = true;
    } catch (ScriptError &e) {
        sig.error = e.message + " at " + e.position();
    }
    return sig;
}

// Calls a script routine from outside: arguments are converted to the parameter types in slots 1
// to n, parameters without an argument take their defaults, and errors get the position of the
// running node. With copyBack every given argument receives its parameter's final value,
// by-reference or not; a function returns slot 0 and a procedure returns null.
Value runRoutine(EngineImpl &E, Routine *r, std::vector<Value> &args, bool copyBack)
{
    Ctx &c = E.ctx;
    Frame fr(c, r);
    for (size_t i = 0; i < r->params.size(); ++i) {
        if (i < args.size())
            fr.f[1 + i] = convertTo(args[i], r->params[i].type);
        else
            fr.f[1 + i] = r->params[i].def;
    }
    {
        Activation act(c, r, fr.f);
        c.cur = nullptr;
        try {
            runStmt(r->body.get(), c);
        } catch (ScriptError &e) {
            fillErrorPos(e, c);
            throw;
        }
    }
    if (copyBack)
        for (size_t i = 0; i < args.size() && i < r->params.size(); ++i)
            args[i] = fr.f[1 + i];
    return r->isFunc ? std::move(fr.f[0]) : Value::null();
}

} // namespace orvanta::script
