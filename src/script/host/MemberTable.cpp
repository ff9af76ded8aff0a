#include "script/host/MemberTable.h"

orvanta::script::ClassBuilder AddMembers(orvanta::script::ClassBuilder b, std::span<const ScriptMember> members)
{
    for (const ScriptMember &m : members) {
        switch (m.kind) {
        case ScriptMember::Constructor: b.constructor(m.decl, m.get); break;
        case ScriptMember::Method: b.method(m.decl, m.get); break;
        case ScriptMember::Property:
            b.property(m.decl, m.type, m.get ? orvanta::script::HostFn(m.get) : orvanta::script::HostFn(),
                       m.set ? orvanta::script::HostFn(m.set) : orvanta::script::HostFn());
            break;
        case ScriptMember::Indexed:
            b.indexedProperty(m.decl, m.type, m.itemType, m.get, m.set == nullptr, m.isDefault);
            break;
        }
    }
    return b;
}
