/*
 * Fills the shell's clearSearch hook with a callback that finds the search notifier in the
 * container it is given and clears it.
 */
#include "features/search/presentation/providers/search_state_install.h"

#include "features/search/presentation/providers/search_provider.h"
#include "platform/state/provider_container.h"
#include "shared/services/shell_neighbours.h"

namespace velora {

void installSearchState() {
    ShellNeighbours::current().clearSearch = [](ProviderContainer& container) {
        container.read(searchProvider)->clearSearch();
    };
}

}  // namespace velora
