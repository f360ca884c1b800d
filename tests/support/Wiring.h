#pragma once
// What a scene's wiring tests read: the button bindings that reach no operation, and the reference
// fields of a component that a builder left empty.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Reflect.h"
#include "platform/ui/Event.h"

namespace zvtest {

// "source -> operation" of every binding under `root` that resolves to nothing.
inline std::vector<std::string> unresolvedBindings(const platform::GameObject& root) {
    std::vector<std::string> out;
    for (auto& b : platform::collectBindings(root))
        if (!b.resolved)
            out.push_back(b.source + " -> " + b.operation);
    return out;
}

// The null reference fields of a component, but those named `optional` (pointer fields that read
// as null; lists element by element, as "name.index").
inline std::vector<std::string> emptyFields(platform::Component& c,
                                            const std::vector<std::string>& optional = {}) {
    std::vector<std::string> out;
    const platform::ClassInfo& info = c.reflection();
    void* self = info.fromComponent(&c);
    for (auto& f : info.fields) {
        if (std::find(optional.begin(), optional.end(), f.name) != optional.end())
            continue;
        platform::Value v = f.type->get(f.address(self));
        if (v.isNull())
            out.push_back(f.name);
        else if (v.isList())
            for (std::size_t i = 0; i < v.asList().size(); ++i)
                if (v.asList()[i].isNull())
                    out.push_back(f.name + "." + std::to_string(i));
    }
    return out;
}

} // namespace zvtest
