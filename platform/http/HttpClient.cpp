/*
 * Runs HTTP requests through libcurl, which is loaded at run time on first use. Perform sets up
 * one easy handle per request and keeps the request's state in a TTransfer that the header, write
 * and progress callbacks update. Headers are collected per response, the body of the final
 * successful response goes to a sink (memory or an atomic file), error bodies are captured, and
 * work events fire. Exceptions from sinks or event handlers are parked in the transfer, because
 * they cannot pass through libcurl. After the transfer, the results are copied to the client and
 * the first applicable error is raised.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SharedLibrary.h"

namespace {

// libcurl is opened on the first request, so a run that sends none never
// loads it (nor the TLS, HTTP/2, LDAP and Kerberos libraries it pulls in).
// The fields drop the "curl_" prefix: curl.h makes some of the names
// type-checking macros.
#define KX_LIBCURL_FUNCTIONS(X) \
  X(curl_easy_cleanup, easy_cleanup) \
  X(curl_easy_getinfo, easy_getinfo) \
  X(curl_easy_init, easy_init) \
  X(curl_easy_perform, easy_perform) \
  X(curl_easy_setopt, easy_setopt) \
  X(curl_easy_strerror, easy_strerror) \
  X(curl_global_init, global_init) \
  X(curl_mime_addpart, mime_addpart) \
  X(curl_mime_data, mime_data) \
  X(curl_mime_encoder, mime_encoder) \
  X(curl_mime_filedata, mime_filedata) \
  X(curl_mime_free, mime_free) \
  X(curl_mime_headers, mime_headers) \
  X(curl_mime_init, mime_init) \
  X(curl_mime_name, mime_name) \
  X(curl_mime_type, mime_type) \
  X(curl_slist_append, slist_append)

struct TLibCurl {
#define KX_FIELD(f, field) decltype(&::f) field = nullptr;
  KX_LIBCURL_FUNCTIONS(KX_FIELD)
#undef KX_FIELD
  std::string Error;
};

const TLibCurl& LibCurl() {
  // The loader runs once per process as a function-local static; its outcome is kept, including a
  // load error, so every later call throws that same error again.
  static const TLibCurl lib = [] {
    TLibCurl l;
#define KX_SYMBOL(f, field) TLibrarySymbol{#f, &l.field},
    l.Error = LoadSharedLibrary(KX_LIBCURL_SONAME, {KX_LIBCURL_FUNCTIONS(KX_SYMBOL)});
#undef KX_SYMBOL
    // global_init runs only when every symbol was found.
    if (l.Error.empty()) l.global_init(CURL_GLOBAL_DEFAULT);
    return l;
  }();
  if (!lib.Error.empty()) throw EHttpError("The HTTP library cannot be loaded: " + lib.Error);
  return lib;
}

std::string Lower(std::string s) {
  // Only ASCII letters are lowered, which is enough for header names.
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

struct TCurlDeleter {
  // The deleters go through the loaded library; any handle they free was created after LibCurl
  // succeeded.
  void operator()(CURL* h) const { LibCurl().easy_cleanup(h); }
};
struct TMimeDeleter {
  void operator()(curl_mime* m) const { LibCurl().mime_free(m); }
};

}  // namespace

// ---------------------------------------------------------------------------

void TMultipartFormData::AddFormField(const std::string& name, const std::string& value, const std::string& charset,
                                      const std::string& transferEncoding) {
  TPart p;
  p.Name = name;
  p.Value = value;
  p.ContentType = "text/plain";
  p.Charset = charset;
  p.TransferEncoding = transferEncoding;
  FParts.push_back(std::move(p));
}

void TMultipartFormData::AddFile(const std::string& name, const std::string& fileName, const std::string& contentType) {
  TPart p;
  p.Name = name;
  p.FileName = fileName;
  p.ContentType = contentType;
  p.IsFile = true;
  FParts.push_back(std::move(p));
}

// ---------------------------------------------------------------------------

// Where the body of the final response goes.
struct THttpClient::TSink {
  virtual ~TSink() = default;
  virtual void Write(const char* data, size_t n) = 0;
};

namespace {

struct TStringSink : THttpClient::TSink {
  std::string Data;
  void Write(const char* data, size_t n) override { Data.append(data, n); }
};

// A temporary file beside the target (TAtomicFile) that replaces the target on
// Commit.
struct TFileSink : THttpClient::TSink {
  explicit TFileSink(const std::string& target) : Target(target) {
    // File I/O errors are turned into EHttpError with the system's error text, so file failures
    // reach the caller in the client's own exception type.
    try {
      File = std::make_unique<TAtomicFile>(target, 0644);
    } catch (const EInOutError& e) {
      throw EHttpError("Cannot create file \"" + target + "\": " + std::strerror(e.ErrorCode));
    }
  }
  void Write(const char* data, size_t n) override {
    try {
      File->Write(data, n);
    } catch (const EInOutError& e) {
      throw EHttpError("Cannot write file \"" + Target + "\": " + std::strerror(e.ErrorCode));
    }
  }
  void Commit() {
    try {
      // Close and Commit are separate steps, so each failure gets its own message; the target is
      // replaced only by Commit.
      File->Close();
    } catch (const EInOutError& e) {
      throw EHttpError("Cannot write file \"" + Target + "\": " + std::strerror(e.ErrorCode));
    }
    try {
      File->Commit();
    } catch (const EInOutError& e) {
      throw EHttpError("Cannot replace file \"" + Target + "\": " + std::strerror(e.ErrorCode));
    }
  }
  std::string Target;
  std::unique_ptr<TAtomicFile> File;
};

// State of one transfer, seen by the libcurl callbacks.
struct TTransfer {
  THttpClient* Client = nullptr;
  THttpClient::TSink* Sink = nullptr;
  std::atomic<bool>* Cancelled = nullptr;
  // Copied from HandleRedirects; a 3xx answer is treated as an intermediate response only when
  // redirects are followed.
  bool FollowRedirects = true;
  int Status = 0;
  std::string StatusLine;
  std::vector<std::pair<std::string, std::string>> Headers;
  bool HeadersDone = false;
  bool Begun = false;
  std::int64_t ContentLength = -1;
  // Bytes of the final body written to the sink so far, as passed to OnWork.
  std::int64_t Count = 0;
  // The body of an answer with status 400 or above, kept for EHttpProtocolError instead of going
  // to the sink.
  std::string ErrorBody;
  std::exception_ptr Failure;  // an exception thrown by a sink or an event handler

  bool IsFollowedRedirect() const {
    // When following redirects, a 3xx with a Location header is skipped because libcurl sends
    // another request; a 3xx without one, or with following off, is the final response.
    if (!FollowRedirects || Status < 300 || Status >= 400) return false;
    for (auto& h : Headers)
      if (Lower(h.first) == "location") return true;
    return false;
  }
};

size_t HeaderCallback(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto* t = static_cast<TTransfer*>(userdata);
  const size_t n = size * nitems;
  std::string line = TrimRight(std::string(buffer, n));
  // Each status line resets the collected headers, so only the last response's headers remain.
  // Status is read after the first space: "HTTP/1.1 404 Not Found" gives 404, and 0 results when
  // no number follows.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response starts (after a redirect or an interim 1xx answer).
    t->Headers.clear();
    t->HeadersDone = false;
    t->StatusLine = line;
    t->Status = 0;
    auto sp = line.find(' ');
    if (sp != std::string::npos) t->Status = std::atoi(line.c_str() + sp + 1);
  } else if (line.empty()) {
    t->HeadersDone = true;
  } else {
    auto colon = line.find(':');
    // Lines without a colon are ignored, and the value loses its leading blanks.
    if (colon != std::string::npos) t->Headers.emplace_back(line.substr(0, colon), TrimLeft(line.substr(colon + 1)));
  }
  // Returning anything other than n would make libcurl abort the transfer.
  return n;
}

void Begin(TTransfer* t) {
  // Begun keeps OnWorkBegin from firing twice. It is set on the first body piece of the final
  // response, or after the transfer for a response without a body.
  if (t->Begun) return;
  t->Begun = true;
  t->ContentLength = -1;
  for (auto& h : t->Headers)
    if (Lower(h.first) == "content-length") {
      try {
        // A Content-Length that is not a number leaves -1; with several such headers, the last one
        // counts.
        t->ContentLength = std::stoll(h.second);
      } catch (...) {
        t->ContentLength = -1;
      }
    }
  // Error responses set Begun but raise no work events, so OnWorkEnd is skipped for them as well.
  if (t->Status < 400 && t->Client->OnWorkBegin) t->Client->OnWorkBegin(t->ContentLength);
}

size_t WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* t = static_cast<TTransfer*>(userdata);
  const size_t n = size * nmemb;
  // Cancellation is checked before and after handling the piece; returning CURL_WRITEFUNC_ERROR
  // makes libcurl stop the transfer.
  if (*t->Cancelled) return CURL_WRITEFUNC_ERROR;
  if (t->IsFollowedRedirect()) return n;  // body of a redirect that is being followed
  try {
    Begin(t);
    if (t->Status >= 400) {
      // The size is checked before appending, so the error body may exceed 65536 by up to one
      // piece: 65000 bytes plus a 16384-byte piece keeps 81384.
      if (t->ErrorBody.size() < 65536) t->ErrorBody.append(ptr, n);
      return n;
    }
    t->Sink->Write(ptr, n);
    t->Count += static_cast<std::int64_t>(n);
    if (t->Client->OnWork) t->Client->OnWork(t->Count);
  } catch (...) {
    // An exception cannot pass through libcurl's C code, so it is stored here and rethrown by
    // Perform once easy_perform returns.
    t->Failure = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return *t->Cancelled ? CURL_WRITEFUNC_ERROR : n;
}

int ProgressCallback(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(clientp);
  // A nonzero return makes libcurl abort the transfer. This callback also runs while no data
  // arrives, so Cancel and OnIdle take effect during waits.
  if (*t->Cancelled) return 1;
  if (t->Client->OnIdle) {
    try {
      t->Client->OnIdle();
    } catch (...) {
      t->Failure = std::current_exception();
      return 1;
    }
  }
  return *t->Cancelled ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------

THttpClient::THttpClient() = default;

THttpClient::~THttpClient() = default;

std::string THttpClient::ResponseHeader(const std::string& name) const {
  const std::string key = Lower(name);
  for (auto& h : FHeaders)
    if (Lower(h.first) == key) return h.second;
  return {};
}

std::string THttpClient::Get(const std::string& url) {
  TStringSink sink;
  Perform(url, sink, nullptr);
  return std::move(sink.Data);
}

void THttpClient::Get(const std::string& url, const std::string& fileName) {
  TFileSink sink(fileName);
  Perform(url, sink, nullptr);
  sink.Commit();
}

std::string THttpClient::Post(const std::string& url, const TMultipartFormData& form) {
  TStringSink sink;
  Perform(url, sink, &form);
  return std::move(sink.Data);
}

void THttpClient::Perform(const std::string& url, TSink& sink, const TMultipartFormData* form) {
  // Each request starts clean: a Cancel from before it is forgotten, and the response fields are
  // reset so a failure leaves no values from the previous request.
  FCancelled = false;
  FResponseCode = 0;
  FContentLength = -1;
  FHeaders.clear();
  FEffectiveUrl.clear();

  const TLibCurl& lib = LibCurl();
  std::unique_ptr<CURL, TCurlDeleter> curl(lib.easy_init());
  if (!curl) throw EHttpError("Cannot create an HTTP session");
  CURL* h = curl.get();

  TTransfer t;
  t.Client = this;
  t.Sink = &sink;
  t.Cancelled = &FCancelled;
  t.FollowRedirects = HandleRedirects;

  // On failure libcurl writes a specific message here, which is preferred over the generic text of
  // the return code.
  char errbuf[CURL_ERROR_SIZE] = {0};
  lib.easy_setopt(h, CURLOPT_URL, url.c_str());
  lib.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for timeouts, as required when requests run on several
  // threads.
  lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
  lib.easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(RedirectMaximum));
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!CAFile.empty()) lib.easy_setopt(h, CURLOPT_CAINFO, CAFile.c_str());
  if (!UserAgent.empty()) lib.easy_setopt(h, CURLOPT_USERAGENT, UserAgent.c_str());
  if (ConnectTimeout > 0) lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectTimeout));
  // The read timeout is expressed as a speed limit: a transfer slower than 1 byte per second for
  // ReadTimeout seconds fails.
  if (ReadTimeout > 0) {
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(ReadTimeout));
  }
  lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, HeaderCallback);
  lib.easy_setopt(h, CURLOPT_HEADERDATA, &t);
  lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteCallback);
  lib.easy_setopt(h, CURLOPT_WRITEDATA, &t);
  lib.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  lib.easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // The progress callback is called only with this option off, and it carries OnIdle and
  // cancellation.
  lib.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  std::unique_ptr<curl_mime, TMimeDeleter> mime;
  if (form) {
    mime.reset(lib.mime_init(h));
    for (const auto& p : form->Parts()) {
      curl_mimepart* part = lib.mime_addpart(mime.get());
      lib.mime_name(part, p.Name.c_str());
      if (p.IsFile) {
        // The file is read only while the request is sent, so it is checked for readability here
        // to fail early with a clear message.
        if (access(p.FileName.c_str(), R_OK) != 0) throw EHttpError("Cannot open file \"" + p.FileName + "\"");
        lib.mime_filedata(part, p.FileName.c_str());
        lib.mime_type(part, p.ContentType.c_str());
      } else {
        lib.mime_data(part, p.Value.data(), p.Value.size());
        std::string type = p.ContentType;
        // With AddFormField's defaults this gives "text/plain; charset=UTF-8".
        if (!p.Charset.empty()) type += "; charset=" + p.Charset;
        lib.mime_type(part, type.c_str());
        if (!p.TransferEncoding.empty()) {
          // libcurl sets the header for the encoders it knows; others go in as headers.
          if (lib.mime_encoder(part, p.TransferEncoding.c_str()) != CURLE_OK) {
            std::string header = "Content-Transfer-Encoding: " + p.TransferEncoding;
            curl_slist* list = lib.slist_append(nullptr, header.c_str());
            // The last argument hands the list to the part, so it is freed together with the MIME
            // structure.
            lib.mime_headers(part, list, 1);
          }
        }
      }
    }
    lib.easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  }

  CURLcode rc = lib.easy_perform(h);

  // The results are copied whether or not the transfer succeeded, so the status and headers of a
  // failed request can still be read.
  FResponseCode = t.Status;
  FHeaders = t.Headers;
  FContentLength = t.ContentLength;
  // Without a body piece, Begin never parsed Content-Length, so it is read here; an unreadable
  // value leaves -1.
  if (!t.Begun) {
    for (auto& hd : t.Headers)
      if (Lower(hd.first) == "content-length") {
        try {
          FContentLength = std::stoll(hd.second);
        } catch (...) {
        }
      }
  }
  char* effective = nullptr;
  if (lib.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) FEffectiveUrl = effective;

  // A response without a body still begins and ends its work.
  if (rc == CURLE_OK && !t.Begun && t.Status < 400 && !FCancelled) {
    try {
      Begin(&t);
    } catch (...) {
      t.Failure = std::current_exception();
    }
  }
  // For a status below 400, OnWorkEnd follows a Begin even when the transfer then failed or was
  // cancelled.
  if (t.Begun && t.Status < 400 && OnWorkEnd) OnWorkEnd();

  // Errors are raised in order of precedence: a stored exception from a sink or handler, then
  // cancellation, then a libcurl failure, then an error status. A cancelled transfer therefore
  // raises EHttpAborted even though libcurl also reported an error.
  if (t.Failure) std::rethrow_exception(t.Failure);
  if (FCancelled) throw EHttpAborted("Operation aborted.");
  if (rc != CURLE_OK) {
    std::string msg = errbuf[0] ? TrimRight(errbuf) : std::string(lib.easy_strerror(rc));
    throw EHttpError(msg);
  }
  if (t.Status >= 400) throw EHttpProtocolError(t.Status, t.StatusLine, t.ErrorBody);
}
