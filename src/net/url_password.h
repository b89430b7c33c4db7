// Passwords written into URLs ("scheme://user:password@host/..."), found by
// one rule for the texts the library returns and for the trace.
#ifndef ORVEX_NET_URL_PASSWORD_H
#define ORVEX_NET_URL_PASSWORD_H

#include <string>

namespace net {

// The password of "[scheme://]user:password@host...", "" when it has none.
std::string UrlPassword(const std::string& url);

// text with the password of every URL in it cut out, colon and all:
// "scheme://user@host/...". A text that starts with "user:password@host"
// (a name without a scheme) loses it too. The form of every text returned.
std::string WithoutUrlPasswords(const std::string& text);

// The same, each password replaced by mark: "scheme://user:[redacted]@host".
std::string MarkUrlPasswords(const std::string& text, const std::string& mark);

}  // namespace net

#endif
