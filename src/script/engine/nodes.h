// The executable tree the compiler produces. Names are already resolved to
// slots, and nodes whose operand types are known at compile time get typed
// fast paths (evalInt / evalFloat / evalBool) that skip the variant machinery.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "script/engine/internal.h"

namespace orvanta::script {

using ExprP = std::unique_ptr<Expr>;
using StmtP = std::unique_ptr<Stmt>;

inline Flow runStmt(Stmt *s, Ctx &c)
{
    c.cur = s;
    return s->exec(c);
}

// Bases that derive the generic paths from the typed one.
struct IntExpr : Expr {
    Value eval(Ctx &c) override { return Value::integer(evalInt(c)); }
    double evalFloat(Ctx &c) override { return (double)evalInt(c); }
    bool evalBool(Ctx &c) override { return evalInt(c) != 0; }
};
struct FloatExpr : Expr {
    Value eval(Ctx &c) override { return Value::number(evalFloat(c)); }
    int64_t evalInt(Ctx &c) override { return Value::number(evalFloat(c)).toInt(); }
};
struct BoolExpr : Expr {
    Value eval(Ctx &c) override { return Value::boolean(evalBool(c)); }
    int64_t evalInt(Ctx &c) override { return evalBool(c) ? -1 : 0; }
};

struct ConstExpr : Expr {
    Value v;
    int64_t i = 0;
    double d = 0;
    explicit ConstExpr(Value val) : v(std::move(val))
    {
        if (v.isInt())
            i = v.rawInt(), d = (double)i;
        else if (v.isFloat())
            d = v.rawFloat();
    }
    Value eval(Ctx &) override { return v; }
    int64_t evalInt(Ctx &c) override { return v.isInt() ? i : Expr::evalInt(c); }
    double evalFloat(Ctx &c) override { return v.isInt() || v.isFloat() ? d : Expr::evalFloat(c); }
    bool isConst() const override { return true; }
};

// A variable in a frame (level > 0) or among the globals (level 0). Typed
// slots always hold a value of their kind, so typed reads are plain loads.
struct VarExpr : Expr {
    int level, slot;
    VarExpr(int l, int s) : level(l), slot(s) { }
    Value &at(Ctx &c) { return c.display[level][slot]; }
    Value eval(Ctx &c) override { return at(c); }
    int64_t evalInt(Ctx &c) override
    {
        Value &v = at(c);
        return v.isInt() ? v.rawInt() : v.toInt();
    }
    double evalFloat(Ctx &c) override
    {
        Value &v = at(c);
        return v.isFloat() ? v.rawFloat() : v.toFloat();
    }
    bool evalBool(Ctx &c) override
    {
        Value &v = at(c);
        return v.isBool() ? v.rawBool() : v.toBool();
    }
    bool assignable() const override { return true; }
    void assign(Ctx &c, Value v) override { at(c) = convertTo(v, type); }
    Value *ref(Ctx &c) override { return &at(c); }
};

struct HostVarExpr : Expr {
    Value *p;
    bool readOnly;
    HostVarExpr(Value *pv, bool ro) : p(pv), readOnly(ro) { }
    Value eval(Ctx &) override { return *p; }
    bool assignable() const override { return !readOnly; }
    void assign(Ctx &, Value v) override { *p = convertTo(v, type); }
    Value *ref(Ctx &) override { return readOnly ? nullptr : p; }
};

} // namespace orvanta::script
