// Brings an export into a tick store until it is killed: prints "written N" (the rows read so far)
// after each batch of the import is on the disk, then "done N" with the trades added. Arguments:
// the export's path and the store's.

#include <cstdio>

#include "Storage/TickStore.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: vc_tick_import_child <exportación> <base de datos>\n");
        return 2;
    }
    vc::storage::TickStore store(argv[2]);
    const vc::storage::TickStore::Imported imported = store.Import(argv[1], {}, [](std::size_t read) {
        std::printf("written %zu\n", read);
        std::fflush(stdout);
    });
    std::printf("done %zu\n", imported.Added);
    return 0;
}
