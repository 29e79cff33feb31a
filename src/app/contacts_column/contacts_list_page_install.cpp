/*
 * Stores a factory in ShellNeighbours that builds a new DesktopContactsPage from the container and
 * search controller its caller passes.
 */
#include "app/contacts_column/contacts_list_page_install.h"

#include "app/contacts_column/desktop_contacts_page.h"
#include "shared/services/shell_neighbours.h"

namespace velora {

void installContactsListPage() {
    ShellNeighbours::current().contactsListPage = [](ProviderContainer& container, SearchFocusController* search) {
        return new DesktopContactsPage(container, search);
    };
}

}  // namespace velora
