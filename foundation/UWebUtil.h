#pragma once
// Small web helpers and the address of the maker's web service (version
// check, update news, download page, exception reports).
//
// Settings under HKEY_CURRENT_USER\Software\Quorvell\Kestrix:
//   "WebServiceUrl"     the service's base address (default kDefaultWebServiceUrl);
//   "WebServiceCAFile"  a PEM bundle of certificate authorities trusted for it
//                       instead of the system's store (empty: the system's).
#include <string>

class THttpClient;

// A placeholder under the maker's own name; set "WebServiceUrl" to the real service.
constexpr const char* kDefaultWebServiceUrl = "https://www.quorvell.example/kestrix/";

// The base address, always ending in "/".
std::string GetWebServiceUrl();
// The base address + the page ("versioncheck.php").
std::string GetWebServicePage(const std::string& page);
std::string GetWebServiceCAFile();

// GET the URL: the body when the status is 200, else the empty text.
// Connection failures and statuses of 400 and above raise EHttpError. The
// certificate authorities of caFile are trusted instead of the system's when
// it is not empty.
std::string HttpGetString(const std::string& url, const std::string& caFile = "");
// The same through a client of the caller's (its settings, its Cancel).
std::string HttpGetString(THttpClient& client, const std::string& url);
// The text after the last "/" (the whole text when there is none).
std::string ExtractUrlFileName(const std::string& url);
// The text with every character outside A-Z a-z 0-9 "-_.~" as %XX.
std::string UrlEncode(const std::string& text);
