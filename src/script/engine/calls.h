// Nodes that cross a call boundary: script routines, host functions, members
// of host objects, indexing, and the statements.
#pragma once

#include <cstring>

#include "script/engine/exprs.h"

namespace orvanta::script {

// Native stack and call-depth guard shared by every way into a routine. The native budget
// counts from the outermost entry, so a recursion that goes through the host (a script
// clicking a button whose OnClick calls it again) is measured with the host's frames.
inline void checkDepth(Ctx &c, const Routine *r)
{
    if (++c.depth > c.maxDepth) {
        --c.depth;
        stackOverflow(c, r, false);
    }
    char probe;
    if (c.nativeBase && (size_t)(c.nativeBase - &probe) > c.maxStackBytes) {
        --c.depth;
        stackOverflow(c, r, true);
    }
}

// Frame on the value stack for one routine activation.
struct Frame {
    Ctx &c;
    size_t base, n;
    Value *f;
    Frame(Ctx &cx, const Routine *r) : c(cx), base(cx.sp), n((size_t)r->frameSize)
    {
        if (c.sp + n > c.cap)
            stackOverflow(c, r, true);
        f = c.stack + base;
        const Value *init = r->frameInit.data();
        for (size_t i = 0; i < n; ++i)
            new (&f[i]) Value(init[i]);
        c.sp += n;
    }
    ~Frame()
    {
        for (size_t i = 0; i < n; ++i)
            f[i].~Value();
        c.sp = base;
    }
};

struct Activation {
    Ctx &c;
    int level;
    Value *saved;
    const Node *savedCur;
    const Routine *savedRoutine;
    Activation(Ctx &cx, const Routine *r, Value *frame)
        : c(cx), level(r->level), saved(cx.display[r->level]), savedCur(cx.cur), savedRoutine(cx.routine)
    {
        tick(c);
        checkDepth(c, r);
        c.display[level] = frame;
        c.routine = r;
    }
    ~Activation()
    {
        c.display[level] = saved;
        c.cur = savedCur;
        c.routine = savedRoutine;
        --c.depth;
    }
};

// Gives the error the position of the statement that failed, the innermost one.
void fillErrorPos(ScriptError &e, Ctx &c);

struct ScriptCall : Expr {
    Routine *r;
    std::vector<ExprP> args;     // converted to the parameter types; var ones are designators
    std::vector<uint8_t> intArg; // value parameter of integer kind: evaluated without a variant
    bool anyVar = false;         // some parameter is var: copy back after the call
    // Runs the routine and hands its Result slot to `take` before the frame goes.
    template<class T, class Take> T invoke(Ctx &c, Take take)
    {
        Frame fr(c, r);
        size_t na = args.size();
        for (size_t i = 0; i < na; ++i) {
            if (intArg[i])
                fr.f[1 + i].setInt(args[i]->evalInt(c));
            else
                fr.f[1 + i] = args[i]->eval(c);
        }
        for (size_t i = na; i < r->params.size(); ++i)
            fr.f[1 + i] = r->params[i].def;
        {
            Activation act(c, r, fr.f);
            try {
                runStmt(r->body.get(), c);
            } catch (ScriptError &e) {
                fillErrorPos(e, c);
                throw;
            }
        }
        if (anyVar)
            for (size_t i = 0; i < na; ++i)
                if (r->params[i].isVar)
                    args[i]->assign(c, fr.f[1 + i]);
        return take(fr.f[0]);
    }
    Value eval(Ctx &c) override
    {
        return invoke<Value>(c, [](Value &v) { return std::move(v); });
    }
    int64_t evalInt(Ctx &c) override
    {
        return invoke<int64_t>(c, [](Value &v) { return v.isInt() ? v.rawInt() : v.toInt(); });
    }
    bool evalBool(Ctx &c) override
    {
        return invoke<bool>(c, [](Value &v) { return v.isBool() ? v.rawBool() : v.toBool(); });
    }
};

// Host function or method: arguments go in a vector, var ones are copied back.
struct HostArgs {
    std::vector<ExprP> args;
    std::vector<ParamInfo> *params = nullptr;
    // The argument vector is kept between calls to save an allocation per call;
    // a re-entrant call (the host calling back into the same node) gets its own.
    std::vector<Value> scratch;
    bool busy = false;
    struct Use {
        HostArgs &a;
        std::vector<Value> own;
        std::vector<Value> *v;
        bool mine;
        explicit Use(HostArgs &h) : a(h), mine(!h.busy)
        {
            v = mine ? &a.scratch : &own;
            a.busy = true;
        }
        ~Use()
        {
            v->clear();
            if (mine)
                a.busy = false;
        }
    };
    void build(Ctx &c, std::vector<Value> &out)
    {
        // `out` arrives empty with the room of the previous call: the slots are made at once
        // and filled in place.
        const size_t n = args.size();
        const size_t wanted = params ? std::max(params->size(), n) : n;
        out.resize(wanted);
        for (size_t i = 0; i < n; ++i)
            out[i] = args[i]->eval(c);
        for (size_t i = n; i < wanted; ++i)
            out[i] = (*params)[i].def;
    }
    bool anyVar = false; // set by the compiler: some parameter is var
    void copyBack(Ctx &c, std::vector<Value> &vals)
    {
        if (!params || !anyVar)
            return;
        for (size_t i = 0; i < args.size() && i < params->size() && i < vals.size(); ++i)
            if ((*params)[i].isVar)
                args[i]->assign(c, std::move(vals[i]));
    }
};

// Gives a host's answer the declared type, in place.
void fixResultTypeSlow(Value &v, const TypeInfo *t);
inline void fixResultType(Value &v, const TypeInfo *t)
{
    if (!t || (t->kind == Kind::Int && v.isInt()))
        return;
    fixResultTypeSlow(v, t);
}
[[gnu::noinline]] inline void fixResultTypeSlow(Value &v, const TypeInfo *t)
{
    switch (t->kind) {
    case Kind::Int:
    case Kind::Enum:
        if (v.isInt())
            return;
        break;
    case Kind::Float:
        if (v.isFloat())
            return;
        break;
    case Kind::String:
    case Kind::Char:
        if (v.isString())
            return;
        break;
    case Kind::Bool:
        if (v.isBool())
            return;
        break;
    case Kind::Class:
        if (v.isObject())
            return;
        break;
    default: return;
    }
    v = convertTo(v, t);
}

inline Value fixResult(Value v, const TypeInfo *t)
{
    fixResultType(v, t);
    return v;
}

struct HostFuncCall : Expr {
    std::shared_ptr<HostFunction> fn;
    HostArgs a;
    Value eval(Ctx &c) override
    {
        HostArgs::Use use(a);
        std::vector<Value> &vals = *use.v;
        a.build(c, vals);
        Value r = callHost(*c.eng, fn->fn, 0, nullptr, nullptr, fn->sig.upper, vals);
        a.copyBack(c, vals);
        return fixResult(std::move(r), fn->sig.isFunc ? fn->sig.result : nullptr);
    }
};

// A member reached through a static type that the object does not have (a hard cast such as
// TEdit(Sender) on another kind of control) is taken from the object's own class by name, so
// the host always serves an object of a class it knows; with no such member the cast is
// invalid. Host code may rely on that to read its instances.
Member *memberOfOtherClass(Ctx &c, const HandleEntry &en, Member *m);
inline Member *memberOfInstance(Ctx &c, const HandleEntry &en, Member *m)
{
    // The object's class is the member's own in nearly every call.
    if (en.cls == m->owner || !en.cls || !m->owner)
        return m;
    return memberOfOtherClass(c, en, m);
}
[[gnu::noinline]] inline Member *memberOfOtherClass(Ctx &c, const HandleEntry &en, Member *m)
{
    if (en.cls->inherits(m->owner))
        return m;
    Member *own = c.eng->findMember(en.cls, m->upper);
    if (!own || own->kind != m->kind)
        rtError("Invalid class typecast", "EInvalidCast");
    c.eng->ensureMemberTypes(*own);
    if (own->kind == Member::Method) {
        if (!c.eng->ensureSignature(*own->fn) || !c.eng->ensureSignature(*m->fn)
            || own->fn->sig.params.size() != m->fn->sig.params.size())
            rtError("Invalid class typecast", "EInvalidCast");
    }
    return own;
}

struct MethodCall : Expr {
    ExprP recv;               // nullptr for constructors
    ClassInfo *cls = nullptr; // class created, for constructors
    Member *m = nullptr;
    HostArgs a;
    Value eval(Ctx &c) override
    {
        uint32_t h = 0;
        void *inst = nullptr;
        const ClassInfo *owner = cls;
        Member *target = m;
        if (recv) {
            h = recv->eval(c).toHandle();
            if (h == 0 && m->upper == "FREE")
                return Value(); // Free on nil does nothing
            HandleEntry &en = liveEntry(*c.eng, h);
            inst = en.ptr;
            owner = en.cls ? en.cls : m->owner;
            if (m->kind == Member::Method)
                target = memberOfInstance(c, en, m);
        }
        HostArgs::Use use(a);
        std::vector<Value> &vals = *use.v;
        a.build(c, vals);
        Value r = callHost(*c.eng, target->fn->fn, h, inst, owner, m->upper, vals);
        a.copyBack(c, vals);
        if (m->kind == Member::Ctor)
            return r.isObject() ? r : Value::object(r.toHandle());
        fixResultType(r, m->fn->sig.isFunc ? m->fn->sig.result : nullptr);
        return r;
    }
    int64_t evalInt(Ctx &c) override { return MethodCall::eval(c).toInt(); }
};

struct PropExpr : Expr {
    ExprP recv;
    Member *m;
    // A stable member's last value (frmMain.Edit in a loop), kept while no handle has died.
    uint64_t keptEpoch = ~uint64_t(0);
    uint32_t keptReceiver = 0, keptValue = 0;
    PropExpr(ExprP r, Member *mm) : recv(std::move(r)), m(mm) { }
    Value eval(Ctx &c) override
    {
        uint32_t h = recv->eval(c).toHandle();
        if (h == keptReceiver && keptEpoch == c.eng->handles.epoch())
            return Value::object(keptValue);
        HandleEntry &en = liveEntry(*c.eng, h);
        if (!m->readable)
            rtError("Property " + m->name + " is write-only", "EPropWriteOnly");
        Member *target = memberOfInstance(c, en, m);
        if (!target->readable)
            rtError("Property " + m->name + " is write-only", "EPropWriteOnly");
        Value r;
        if (target->fast.fn) {
            r = fixResult(callFast(*c.eng, target->fast, h, en.ptr, m->upper), m->type);
        } else {
            std::vector<Value> none;
            r = fixResult(callHost(*c.eng, target->getter, h, en.ptr, en.cls, m->upper, none), m->type);
        }
        if (target->stable && r.isObject() && r.toHandle() != 0) {
            keptReceiver = h;
            keptValue = r.toHandle();
            keptEpoch = c.eng->handles.epoch();
        }
        return r;
    }
    bool assignable() const override { return m->writable; }
    void assign(Ctx &c, Value v) override
    {
        uint32_t h = recv->eval(c).toHandle();
        HandleEntry &en = liveEntry(*c.eng, h);
        Member *target = memberOfInstance(c, en, m);
        if (!target->writable)
            rtError("Property " + m->name + " is read-only", "EPropReadOnly");
        std::vector<Value> args{convertTo(v, m->type)};
        callHost(*c.eng, target->setter, h, en.ptr, en.cls, m->upper, args);
    }
};

struct IdxPropExpr : Expr {
    ExprP recv;
    Member *m;
    std::vector<ExprP> idx;
    std::string getName, setName;
    Value eval(Ctx &c) override
    {
        uint32_t h = recv->eval(c).toHandle();
        HandleEntry &en = liveEntry(*c.eng, h);
        Member *target = memberOfInstance(c, en, m);
        std::vector<Value> args;
        args.reserve(idx.size() + 1);
        for (auto &i : idx)
            args.push_back(i->eval(c));
        return fixResult(callHost(*c.eng, target->handler, h, en.ptr, en.cls, getName, args), m->type);
    }
    bool assignable() const override { return m->writable; }
    void assign(Ctx &c, Value v) override
    {
        uint32_t h = recv->eval(c).toHandle();
        HandleEntry &en = liveEntry(*c.eng, h);
        Member *target = memberOfInstance(c, en, m);
        std::vector<Value> args;
        for (auto &i : idx)
            args.push_back(i->eval(c));
        args.push_back(convertTo(v, m->type));
        callHost(*c.eng, target->handler, h, en.ptr, en.cls, setName, args);
    }
};

// An event property: writing hands the handler's name to the host. The host
// owns the connection, so reading gives an empty name.
struct EventExpr : Expr {
    ExprP recv;
    Member *m;
    EventExpr(ExprP r, Member *mm) : recv(std::move(r)), m(mm) { }
    Value eval(Ctx &c) override
    {
        recv->eval(c);
        return Value::string(std::u16string());
    }
    bool assignable() const override { return true; }
    void assign(Ctx &c, Value v) override;
};

// Member access on a Variant: resolved by the object's class while running.
struct LateMember : Expr {
    ExprP recv;
    std::string name, upper;
    bool call = false; // written with parentheses
    std::vector<ExprP> args;
    bool indexed = false; // written with brackets
    Value eval(Ctx &c) override;
    bool assignable() const override { return true; }
    void assign(Ctx &c, Value v) override;
};

// a[i, j], s[i], and a default indexed property reached through a Variant.
struct IndexExpr : Expr {
    ExprP base;
    std::vector<ExprP> idx;
    Value eval(Ctx &c) override
    {
        Value b = base->eval(c);
        if (b.isObject())
            return objectDefault(c, b, nullptr);
        if (idx.size() == 1 && !b.isObject()) {
            std::vector<Value> one{idx[0]->eval(c)};
            return indexValue(b, one);
        }
        std::vector<Value> iv;
        for (auto &i : idx)
            iv.push_back(i->eval(c));
        return indexValue(b, iv);
    }
    Value objectDefault(Ctx &c, const Value &obj, const Value *set);
    bool assignable() const override { return base->assignable(); }
    void assign(Ctx &c, Value v) override
    {
        std::vector<Value> iv;
        for (auto &i : idx)
            iv.push_back(i->eval(c));
        if (type && type->kind != Kind::Variant)
            v = convertTo(v, type);
        if (Value *p = base->ref(c)) {
            if (p->isObject()) {
                objectDefault(c, *p, &v);
                return;
            }
            storeIndex(*p, iv, std::move(v));
            return;
        }
        Value b = base->eval(c);
        if (b.isObject()) {
            objectDefault(c, b, &v);
            return;
        }
        storeIndex(b, iv, std::move(v));
        base->assign(c, std::move(b));
    }
};

struct IsExpr : BoolExpr {
    ExprP x;
    ClassInfo *cls;
    bool evalBool(Ctx &c) override
    {
        uint32_t h = x->eval(c).toHandle();
        if (!h)
            return false;
        HandleEntry *e = c.eng->handles.get(h);
        return e && e->cls && e->cls->inherits(cls);
    }
};

struct AsExpr : Expr {
    ExprP x;
    ClassInfo *cls;
    bool check;
    Value eval(Ctx &c) override
    {
        uint32_t h = x->eval(c).toHandle();
        if (check && h) {
            HandleEntry &e = liveEntry(*c.eng, h);
            if (!e.cls || !e.cls->inherits(cls))
                rtError("Invalid class typecast", "EInvalidCast");
        }
        return Value::object(h);
    }
};

// ---------------------------------------------------------------- statements

struct ExprStmt : Stmt {
    ExprP e;
    Flow exec(Ctx &c) override
    {
        e->eval(c);
        return Flow::Normal;
    }
};

struct AssignStmt : Stmt {
    ExprP target, value;
    Flow exec(Ctx &c) override
    {
        target->assign(c, value->eval(c));
        return Flow::Normal;
    }
};

struct AssignVar : Stmt { // typed or variant variable, value already converted
    int level, slot;
    ExprP value;
    Flow exec(Ctx &c) override
    {
        c.display[level][slot] = value->eval(c);
        return Flow::Normal;
    }
};
struct AssignIntVar : Stmt {
    int level, slot;
    ExprP value;
    Flow exec(Ctx &c) override
    {
        int64_t v = value->evalInt(c);
        c.display[level][slot].setInt(v);
        return Flow::Normal;
    }
};
// v := v + e and v := v - e on an integer variable.
struct AddToIntVar : Stmt {
    int level, slot;
    bool subtract;
    ExprP whole; // the original v + e, kept for ownership of both operands
    Expr *delta;
    Flow exec(Ctx &c) override
    {
        Value &v = c.display[level][slot];
        int64_t a = v.isInt() ? v.rawInt() : v.toInt();
        int64_t b = delta->evalInt(c);
        c.display[level][slot].setInt(subtract ? (int64_t)((uint64_t)a - (uint64_t)b)
                                               : (int64_t)((uint64_t)a + (uint64_t)b));
        return Flow::Normal;
    }
};
struct AssignFloatVar : Stmt {
    int level, slot;
    ExprP value;
    Flow exec(Ctx &c) override
    {
        double v = value->evalFloat(c);
        c.display[level][slot].setFloat(v);
        return Flow::Normal;
    }
};
// s := s + a + b on a string variable: appends in place when not shared.
struct AppendVar : Stmt {
    int level, slot;
    std::vector<ExprP> parts;
    Flow exec(Ctx &c) override
    {
        if (parts.size() == 1) {
            Value v = parts[0]->eval(c);
            Value &s = c.display[level][slot];
            std::u16string &str = s.mutableStr();
            const size_t before = str.size();
            if (v.isString())
                str += v.rawStr();
            else
                str += v.toStr();
            if (str.size() > valueCaps.maxString)
                rtError("String is too long", "EOutOfMemory");
            chargeMemory((str.size() - before) * sizeof(char16_t));
            return Flow::Normal;
        }
        std::vector<Value> vals;
        vals.reserve(parts.size());
        for (auto &p : parts)
            vals.push_back(p->eval(c));
        std::u16string &str = c.display[level][slot].mutableStr();
        const size_t before = str.size();
        for (auto &v : vals)
            str += v.isString() ? v.rawStr() : v.toStr();
        if (str.size() > valueCaps.maxString)
            rtError("String is too long", "EOutOfMemory");
        chargeMemory((str.size() - before) * sizeof(char16_t));
        return Flow::Normal;
    }
};
struct IncVar : Stmt { // Inc/Dec on an integer variable
    int level, slot;
    ExprP delta; // nullptr: one
    bool dec;
    Flow exec(Ctx &c) override
    {
        int64_t d = delta ? delta->evalInt(c) : 1;
        Value &v = c.display[level][slot];
        int64_t cur = v.isInt() ? v.rawInt() : v.toInt();
        v.setInt(dec ? (int64_t)((uint64_t)cur - (uint64_t)d) : (int64_t)((uint64_t)cur + (uint64_t)d));
        return Flow::Normal;
    }
};
struct IncAny : Stmt { // Inc/Dec on any designator
    ExprP target, delta;
    bool dec;
    Flow exec(Ctx &c) override
    {
        Value cur = target->eval(c);
        Value d = delta ? delta->eval(c) : Value::integer(1);
        target->assign(c, opArith((int)(dec ? Tok::Minus : Tok::Plus), cur, d));
        return Flow::Normal;
    }
};

struct Block : Stmt {
    std::vector<StmtP> body;
    Flow exec(Ctx &c) override
    {
        for (auto &s : body) {
            c.cur = s.get();
            Flow f = s->exec(c);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

struct IfStmt : Stmt {
    ExprP cond;
    StmtP then, els;
    Flow exec(Ctx &c) override
    {
        if (cond->evalBool(c))
            return then ? runStmt(then.get(), c) : Flow::Normal;
        return els ? runStmt(els.get(), c) : Flow::Normal;
    }
};

struct WhileStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        while (cond->evalBool(c)) {
            tick(c);
            if (!body)
                continue;
            Flow f = runStmt(body.get(), c);
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            c.cur = this;
        }
        return Flow::Normal;
    }
};

struct RepeatStmt : Stmt {
    std::unique_ptr<Block> body;
    ExprP cond;
    Flow exec(Ctx &c) override
    {
        do {
            tick(c);
            Flow f = body->exec(c);
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            c.cur = this;
        } while (!cond->evalBool(c));
        return Flow::Normal;
    }
};

// for on an integer variable: the bounds are evaluated once, the counter lives
// here, so changing the variable in the body does not change the count.
struct ForInt : Stmt {
    int level, slot;
    ExprP from, to;
    bool down;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        int64_t a = from->evalInt(c), b = to->evalInt(c);
        Value &v = c.display[level][slot];
        v.setInt(a);
        if (down ? a < b : a > b)
            return Flow::Normal;
        for (int64_t i = a;; down ? --i : ++i) {
            tick(c);
            c.display[level][slot].setInt(i);
            if (body) {
                Flow f = runStmt(body.get(), c);
                if (f == Flow::Break)
                    return Flow::Normal;
                if (f == Flow::Exit)
                    return f;
            }
            if (i == b)
                break;
        }
        c.display[level][slot].setInt(b);
        return Flow::Normal;
    }
};

struct ForAny : Stmt { // counter of kind Float or Variant, or not a plain slot
    ExprP var, from, to;
    bool down;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        int64_t a = from->evalInt(c), b = to->evalInt(c);
        var->assign(c, Value::integer(a));
        if (down ? a < b : a > b)
            return Flow::Normal;
        for (int64_t i = a;; down ? --i : ++i) {
            tick(c);
            var->assign(c, Value::integer(i));
            if (body) {
                Flow f = runStmt(body.get(), c);
                if (f == Flow::Break)
                    return Flow::Normal;
                if (f == Flow::Exit)
                    return f;
            }
            if (i == b)
                break;
        }
        var->assign(c, Value::integer(b));
        return Flow::Normal;
    }
};

struct CaseStmt : Stmt {
    ExprP sel;
    struct Branch {
        std::vector<std::pair<ExprP, ExprP>> labels;
        StmtP body;
    };
    std::vector<Branch> branches;
    StmtP els;
    Flow exec(Ctx &c) override
    {
        Value v = sel->eval(c);
        for (auto &b : branches) {
            for (auto &l : b.labels) {
                bool hit;
                if (!l.second) {
                    hit = opEqual(v, l.first->eval(c));
                } else {
                    int x = opCompare(v, l.first->eval(c)), y = opCompare(v, l.second->eval(c));
                    hit = x != 2 && y != 2 && x >= 0 && y <= 0;
                }
                if (hit)
                    return b.body ? runStmt(b.body.get(), c) : Flow::Normal;
            }
        }
        return els ? runStmt(els.get(), c) : Flow::Normal;
    }
};

struct TryFinally : Stmt {
    std::unique_ptr<Block> body, fin;
    Flow exec(Ctx &c) override
    {
        Flow f;
        try {
            f = body->exec(c);
        } catch (ScriptError &e) {
            fillErrorPos(e, c);
            fin->exec(c);
            throw;
        }
        Flow g = fin->exec(c);
        return g != Flow::Normal ? g : f;
    }
};

struct TryExcept : Stmt {
    std::unique_ptr<Block> body, handler;
    Flow exec(Ctx &c) override;
};

struct RaiseStmt : Stmt {
    ExprP exc; // nullptr: re-raise the exception being handled
    Flow exec(Ctx &c) override;
};

struct JumpStmt : Stmt {
    Flow f;
    explicit JumpStmt(Flow x) : f(x) { }
    Flow exec(Ctx &) override { return f; }
};

struct EmptyStmt : Stmt {
    Flow exec(Ctx &) override { return Flow::Normal; }
};

} // namespace orvanta::script
