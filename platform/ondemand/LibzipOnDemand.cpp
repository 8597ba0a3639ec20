// libzip, loaded when a zip package (.xlsx, .xlsm, .ods) is first opened: it brings
// libcrypto, bzip2 and zlib with it, and a process that reads only .xls or CSV never needs
// any of them.
//
// Its forwarders (see ondemand/Library.h), held to zip.h: a function newly used
// elsewhere needs its line here, or the link fails naming it.
#include <zip.h>

#include "ondemand/Library.h"

QEL_ON_DEMAND_LIBRARY("the zip library")

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off

// Archives.
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) QEL_FORWARD(zip_open_from_source, source, flags, error)
void zip_discard(zip_t* archive) QEL_FORWARD(zip_discard, archive)
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) QEL_FORWARD(zip_get_num_entries, archive, flags)
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) QEL_FORWARD(zip_get_name, archive, index, flags)
void zip_stat_init(zip_stat_t* st) QEL_FORWARD(zip_stat_init, st)
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st) QEL_FORWARD(zip_stat_index, archive, index, flags, st)
const char* zip_strerror(zip_t* archive) QEL_FORWARD(zip_strerror, archive)

// Sources.
zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep, zip_error_t* error) QEL_FORWARD(zip_source_buffer_create, data, len, freep, error)
void zip_source_free(zip_source_t* source) QEL_FORWARD(zip_source_free, source)

// Members.
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) QEL_FORWARD(zip_fopen_index, archive, index, flags)
zip_int64_t zip_fread(zip_file_t* file, void* buf, zip_uint64_t nbytes) QEL_FORWARD(zip_fread, file, buf, nbytes)
int zip_fclose(zip_file_t* file) QEL_FORWARD(zip_fclose, file)
const char* zip_file_strerror(zip_file_t* file) QEL_FORWARD(zip_file_strerror, file)

// Errors.
void zip_error_init(zip_error_t* error) QEL_FORWARD(zip_error_init, error)
void zip_error_fini(zip_error_t* error) QEL_FORWARD(zip_error_fini, error)
const char* zip_error_strerror(zip_error_t* error) QEL_FORWARD(zip_error_strerror, error)
// clang-format on

}  // extern "C"
