/*
 * Collects named byte blocks and turns them into one zip file through libzip, with a memory buffer
 * as the target. Add only stores; Finish opens an archive on the buffer, adds the entries, closes
 * it to have the file written, then reads the buffer back. Each failure path has to release what
 * is held at that point.
 */
#include "platform/assets/ZipWriter.h"

#include <zip.h>

namespace quorin {

void ZipWriter::Add(std::string entryName, Bytes contents) {
    entries_.emplace_back(std::move(entryName), std::move(contents));
}

Bytes ZipWriter::Finish(std::string& error) const {
    // libzip writes nothing at all for an archive without entries; an empty zip file is just
    // its end-of-directory record.
    if (entries_.empty()) {
        Bytes empty(22, 0);
        empty[0] = 'P';
        empty[1] = 'K';
        empty[2] = 5;
        empty[3] = 6;
        return empty;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!target) {
        error = std::string("cannot start a zip file: ") + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return {};
    }
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &zipError);
    if (!zip) {
        error = std::string("cannot start a zip file: ") + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        // Only a successful open takes over the target, so it is still ours to free here.
        zip_source_free(target);
        return {};
    }
    zip_error_fini(&zipError);
    // Kept past zip_close, which writes the finished file into it.
    zip_source_keep(target);

    for (const auto& [name, contents] : entries_) {
        // libzip does not copy the contents and reads them at zip_close, so entries_ must stay
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
        // Without an overwrite flag, a name already in the archive makes the add fail. Only a
        // successful add takes over the source.
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            error = "cannot add " + name + " to the zip file: " + zip_strerror(zip);
            if (source) zip_source_free(source);
            zip_discard(zip);
            zip_source_free(target);
            return {};
        }
    }
    if (zip_close(zip) < 0) {
        error = std::string("cannot finish the zip file: ") + zip_strerror(zip);
        // A failed close leaves the archive open; discarding it and freeing the target drop both
        // references.
        zip_discard(zip);
        zip_source_free(target);
        return {};
    }

    Bytes bytes;
    zip_stat_t stat;
    if (zip_source_open(target) < 0 || zip_source_stat(target, &stat) < 0) {
        error = std::string("cannot read the finished zip file: ") + zip_error_strerror(zip_source_error(target));
        zip_source_free(target);
        return {};
    }
    bytes.resize(stat.size);
    zip_int64_t read = bytes.empty() ? 0 : zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        error = "cannot read the finished zip file";
        return {};
    }
    return bytes;
}

}  // namespace quorin
