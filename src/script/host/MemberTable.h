#pragma once
// A script class's members as data: one row per constructor, method, property or indexed
// property, registered in the order of the table. A handler is a plain function of the call;
// it reaches its object through the call's instance and the engine through the call.
//
//   const ScriptMember kParamMembers[] = {
//       ScriptMember::property("Name", "String", getName, setName),
//       ScriptMember::method("procedure Clear", clear),
//   };
//   AddMembers(e.addClass("TParam", "TPersistent"), kParamMembers);
#include "script/engine/engine.h"

#include <span>

struct ScriptMember {
    using Handler = void (*)(orvanta::script::HostCall &);
    enum Kind { Constructor, Method, Property, Indexed };

    Kind kind;
    const char *decl;     // the declaration (constructor, method), or the property's name
    const char *type;     // a property's type; an indexed property's index types
    Handler get;          // the handler, or the getter
    Handler set;          // the setter; none: read-only
    const char *itemType; // an indexed property's type
    bool isDefault;       // the default indexed property

    static constexpr ScriptMember constructor(const char *decl, Handler h)
    {
        return {Constructor, decl, nullptr, h, nullptr, nullptr, false};
    }
    static constexpr ScriptMember method(const char *decl, Handler h)
    {
        return {Method, decl, nullptr, h, nullptr, nullptr, false};
    }
    static constexpr ScriptMember property(const char *name, const char *type, Handler get, Handler set = nullptr)
    {
        return {Property, name, type, get, set, nullptr, false};
    }
    // A read-only indexed property served by one handler (args = indexes).
    static constexpr ScriptMember indexed(const char *name, const char *indexTypes, const char *itemType, Handler h,
                                          bool isDefault = false)
    {
        return {Indexed, name, indexTypes, h, nullptr, itemType, isDefault};
    }
    // An indexed property that can also be written: the one handler serves "NAME.GET" and
    // "NAME.SET" (args = indexes, then the value).
    static constexpr ScriptMember indexedWritable(const char *name, const char *indexTypes, const char *itemType,
                                                  Handler h, bool isDefault = false)
    {
        return {Indexed, name, indexTypes, h, h, itemType, isDefault};
    }
};

// Adds the rows to the class, in order; the builder comes back for what a table does not
// hold (events).
orvanta::script::ClassBuilder AddMembers(orvanta::script::ClassBuilder b, std::span<const ScriptMember> members);
