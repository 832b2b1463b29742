/*
 * Builds once the table that ties each JSON key to its member. Equality goes through the same
 * table, so a member left out here would not be compared either.
 */
#include "Core/Hedge/HedgeRealState.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::hedge {

const common::FieldTable<HedgeRealState>& HedgeRealState::Fields() {
    using T = common::FieldTable<HedgeRealState>;
    using S = HedgeRealState;
    // ZeroValue overrides the member initialisers for absent keys, which is why an absent
    // execution list reads as null and not as empty.
    static const T table(common::AbsentKeys::ZeroValue, {
                                                            T::Member<&S::OpenContracts>("OpenContracts"),
                                                            T::Member<&S::Account>("Account"),
                                                            T::Member<&S::Contract>("Contract"),
                                                            T::Member<&S::AppliedExecutions>("AppliedExecutions"),
                                                        });
    return table;
}

}  // namespace vc::core::hedge
