/*
 * Converts domains to ASCII through ICU's UTS #46 support, with two converters built once:
 * lenient, and strict with STD3 rules added. Non-strict all-ASCII input bypasses ICU and is only
 * lowercased. Other input runs through ICU into a buffer, retried once at the reported size; in
 * non-strict mode the hyphen, empty-label and length errors are masked, and the result is then
 * checked for emptiness and forbidden domain code points.
 */
#include "shell/url/idna.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "shell/url/host.hpp"

namespace shell::url {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

const UIDNA* converter(bool strict) {
  // Function-local statics are initialised once, race-free under C++11; a failed open stores
  // nullptr, which domain_to_ascii reports.
  static const IdnaPtr lenient = [] {
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                             UIDNA_NONTRANSITIONAL_TO_UNICODE;
    IdnaPtr p(uidna_openUTS46(options, &status));
    return U_FAILURE(status) ? nullptr : std::move(p);
  }();
  static const IdnaPtr strict_one = [] {
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                             UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_USE_STD3_RULES;
    IdnaPtr p(uidna_openUTS46(options, &status));
    return U_FAILURE(status) ? nullptr : std::move(p);
  }();
  return strict ? strict_one.get() : lenient.get();
}


}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  if (!be_strict && ascii) {
    // UTS #46 maps ASCII to its lowercase form; an ASCII label that is
    // not valid Punycode stays as written, as browsers keep it.
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    const UIDNA* idna = converter(be_strict);
    if (idna == nullptr) return fail("IDNA converter unavailable");
    // Starts with four bytes per input byte plus 64, which usually avoids the retry.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                               static_cast<int32_t>(out.size()), &info, &status);
      // On overflow n is the length needed; the second attempt sizes to it. An overflow on that
      // attempt is a failure and ends as "invalid domain".
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        out.assign(static_cast<std::size_t>(n) + 1, '\0');
        continue;
      }
      if (U_FAILURE(status)) return fail("invalid domain");
      uint32_t errors = info.errors;
      // The flags the URL parser turns off: ICU reports these regardless.
      if (!be_strict) {
        errors &= ~static_cast<uint32_t>(UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                         UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
      }
      if (errors != 0) return fail("invalid domain");
      // Trims the buffer to the written length.
      out.resize(static_cast<std::size_t>(n));
      result = std::move(out);
      break;
    }
  }
  if (!be_strict) {
    // Empty input taking the ASCII path gives an empty result and fails here; strict results skip
    // these checks.
    if (result.empty()) return fail("empty domain");
    for (unsigned char c : result) {
      if (is_forbidden_domain_code_point(c)) return fail("forbidden code point in domain");
    }
  }
  return result;
}

}  // namespace shell::url
