/*
 * Reads the web service's base address and certificate bundle from the program's settings key, and
 * provides a status-checked GET and two URL text helpers.
 */
#include "foundation/UWebUtil.h"

#include "foundation/URegUtil.h"
#include "platform/http/HttpClient.h"
#include "platform/rtl/StrUtils.h"

namespace {
const char kSettingsKey[] = "Software\\Quorvell\\Kestrix";
}

std::string GetWebServiceUrl() {
  std::string url = Trim(RegReadString(kSettingsKey, "WebServiceUrl"));
  if (url.empty()) url = kDefaultWebServiceUrl;
  if (!EndsStr("/", url)) url += "/";
  return url;
}

std::string GetWebServicePage(const std::string& page) { return GetWebServiceUrl() + page; }

std::string GetWebServiceCAFile() { return Trim(RegReadString(kSettingsKey, "WebServiceCAFile")); }

// The body of any status other than 200 (a 204, a redirect) is dropped, so the empty text cannot
// be told apart from an empty 200 body.
std::string HttpGetString(THttpClient& client, const std::string& url) {
  std::string body = client.Get(url);
  return client.ResponseCode() == 200 ? body : std::string();
}

std::string HttpGetString(const std::string& url, const std::string& caFile) {
  THttpClient client;
  client.CAFile = caFile;
  return HttpGetString(client, url);
}

std::string ExtractUrlFileName(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Each byte is encoded on its own, so a two-byte UTF-8 character becomes two %XX escapes. A space
// becomes "%20", and the hex digits are uppercase.
std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsAsciiLetter(static_cast<char>(c)) || IsAsciiDigit(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
