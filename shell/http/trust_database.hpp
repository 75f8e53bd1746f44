// The roots a client verifies servers against, as the TLS database GIO's TLS
// connections take. Made when a client first asks an https address, so a client
// that only speaks plain http never loads a TLS stack. Any thread.
#pragma once

#include <gio/gio.h>

#include <utility>

#include "shell/base/error.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/base/unique_fd.hpp"
#include "shell/http/client_options.hpp"

namespace shell::http {

// The database and the unnamed in-memory file it reads its roots from: GIO's
// file database reads the file again for every TLS connection it sets up, so
// the file lives as long as the database is used.
class TrustDatabase {
 public:
  static Result<TrustDatabase> make(const TrustRoots& trust);

  TrustDatabase(TrustDatabase&& other) noexcept;
  TrustDatabase& operator=(TrustDatabase&& other) noexcept;
  TrustDatabase(const TrustDatabase&) = delete;
  TrustDatabase& operator=(const TrustDatabase&) = delete;
  ~TrustDatabase();

  GTlsDatabase* get() const { return database_.get(); }

 private:
  TrustDatabase(UniqueFd file, GObjectPtr<GTlsDatabase> database);
  UniqueFd file_;
  GObjectPtr<GTlsDatabase> database_;
};

}  // namespace shell::http
