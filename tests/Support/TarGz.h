/*
 * Entries are written through libarchive in list order, each as a header shaped by its kind and,
 * for files, the content after it, into one fixed buffer whose used part is returned as a string
 * of raw bytes.
 */
#pragma once
// Builds tar archives in memory with libarchive, for the update tests.

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vc::test {

struct TarEntry {
    enum class Kind { File, Folder, Link };
    std::string Name;
    std::string Content;  // a link's target for Kind::Link
    // Permission bits only, as the file type comes from the kind; the default has no execute bit.
    int Mode = 0644;
    Kind Type = Kind::File;
};

// The entries as a tar archive, gzip-compressed unless `gzip` is false.
inline std::string MakeTar(const std::vector<TarEntry>& entries, bool gzip = true) {
    // 4 MiB set aside up front: libarchive does not grow this memory, so the whole archive has to
    // fit.
    std::vector<char> buffer(1 << 22);
    size_t used = 0;
    archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.Name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.Mode));
        if (e.Type == TarEntry::Kind::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else if (e.Type == TarEntry::Kind::Link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.Content.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header holds the content's length, so it is set before the header is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.Content.size()));
        }
        archive_write_header(a, entry);
        if (e.Type == TarEntry::Kind::File) archive_write_data(a, e.Content.data(), e.Content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end-of-archive blocks, so `used` is final only after
    // it.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

}  // namespace vc::test
