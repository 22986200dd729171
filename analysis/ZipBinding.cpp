// libzip, bound on first use. The programs link no libzip: these definitions stand for the
// functions of it that the session files call, and load it the first time one is read or
// written. Mapping libzip at start-up brings libcrypto, whose load and start-up cost more
// than all the rest of a `wavebrook-cli decode` run on a VCD file.
#include <dlfcn.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef WB_LIBZIP_SONAME
#error WB_LIBZIP_SONAME must name the libzip to load
#endif

namespace {

struct Library {
  void* Handle = nullptr;
  std::string Error;  // why it did not load
};

const Library& Zip() {
  static const Library library = [] {
    Library l;
    l.Handle = ::dlopen(WB_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!l.Handle) {
      const char* why = ::dlerror();
      l.Error = why ? why : WB_LIBZIP_SONAME " does not load";
    }
    return l;
  }();
  return library;
}

// Only the openers and the error texts run without the library; everything else takes an
// object that only libzip made, so a name missing here is an installation libzip cannot serve.
template <typename Fn>
Fn* Bound(const char* name) {
  void* f = Zip().Handle ? ::dlsym(Zip().Handle, name) : nullptr;
  if (!f) {
    std::fprintf(stderr, "%s has no %s\n", WB_LIBZIP_SONAME, name);
    std::abort();
  }
  return reinterpret_cast<Fn*>(f);
}

}  // namespace

#define WB_ZIP_CALL(name, ...)                                        \
  static decltype(::name)* const real = Bound<decltype(::name)>(#name); \
  return real(__VA_ARGS__)

zip_t* zip_open(const char* path, int flags, int* errorp) {
  if (!Zip().Handle) {
    if (errorp) *errorp = ZIP_ER_INTERNAL;
    return nullptr;
  }
  WB_ZIP_CALL(zip_open, path, flags, errorp);
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep, zip_error_t* error) {
  if (!Zip().Handle) {
    if (error) *error = zip_error_t{ZIP_ER_INTERNAL, 0, nullptr};
    return nullptr;
  }
  WB_ZIP_CALL(zip_source_buffer_create, data, len, freep, error);
}

void zip_error_init(zip_error_t* error) {
  if (!Zip().Handle) {
    *error = zip_error_t{ZIP_ER_OK, 0, nullptr};
    return;
  }
  WB_ZIP_CALL(zip_error_init, error);
}

void zip_error_init_with_code(zip_error_t* error, int code) {
  if (!Zip().Handle) {
    *error = zip_error_t{code, 0, nullptr};
    return;
  }
  WB_ZIP_CALL(zip_error_init_with_code, error, code);
}

void zip_error_fini(zip_error_t* error) {
  if (!Zip().Handle) return;  // the stand-ins above keep no text
  WB_ZIP_CALL(zip_error_fini, error);
}

const char* zip_error_strerror(zip_error_t* error) {
  if (!Zip().Handle) return Zip().Error.c_str();
  WB_ZIP_CALL(zip_error_strerror, error);
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  WB_ZIP_CALL(zip_open_from_source, source, flags, error);
}
int zip_close(zip_t* archive) { WB_ZIP_CALL(zip_close, archive); }
void zip_discard(zip_t* archive) { WB_ZIP_CALL(zip_discard, archive); }
zip_file_t* zip_fopen(zip_t* archive, const char* name, zip_flags_t flags) {
  WB_ZIP_CALL(zip_fopen, archive, name, flags);
}
int zip_fclose(zip_file_t* file) { WB_ZIP_CALL(zip_fclose, file); }
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t n) { WB_ZIP_CALL(zip_fread, file, buffer, n); }
int zip_stat(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* stat) {
  WB_ZIP_CALL(zip_stat, archive, name, flags, stat);
}
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags) {
  WB_ZIP_CALL(zip_file_add, archive, name, source, flags);
}
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t len, int freep) {
  WB_ZIP_CALL(zip_source_buffer, archive, data, len, freep);
}
void zip_source_free(zip_source_t* source) { WB_ZIP_CALL(zip_source_free, source); }
void zip_source_keep(zip_source_t* source) { WB_ZIP_CALL(zip_source_keep, source); }
int zip_source_open(zip_source_t* source) { WB_ZIP_CALL(zip_source_open, source); }
int zip_source_close(zip_source_t* source) { WB_ZIP_CALL(zip_source_close, source); }
int zip_source_seek(zip_source_t* source, zip_int64_t offset, int whence) {
  WB_ZIP_CALL(zip_source_seek, source, offset, whence);
}
zip_int64_t zip_source_tell(zip_source_t* source) { WB_ZIP_CALL(zip_source_tell, source); }
zip_int64_t zip_source_read(zip_source_t* source, void* data, zip_uint64_t len) {
  WB_ZIP_CALL(zip_source_read, source, data, len);
}
