#pragma once
// HTTP and HTTPS client: GET into memory or into a file, multipart POST,
// redirects, work events (begin, progress, end) and cancellation.
//
// Only the schemes http and https are accepted, also after a redirect. HTTPS
// always verifies the peer's certificate and the host name; the system's
// certificate store is used unless CAFile names another bundle.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

// A request that did not complete: no connection, TLS failure, timeout, a
// scheme that is not allowed, a file that could not be written.
class EHttpError : public Exception {
public:
  explicit EHttpError(std::string message) : Exception(std::move(message)) {}
};

// The server answered with a status of 400 or above. ErrorCode is the status,
// ErrorMessage the body of the answer.
class EHttpProtocolError : public EHttpError {
public:
  EHttpProtocolError(int errorCode, std::string message, std::string errorMessage)
      : EHttpError(std::move(message)), ErrorCode(errorCode), ErrorMessage(std::move(errorMessage)) {}
  int ErrorCode;
  std::string ErrorMessage;
};

// The request was stopped through THttpClient::Cancel.
class EHttpAborted : public EHttpError {
public:
  explicit EHttpAborted(std::string message) : EHttpError(std::move(message)) {}
};

// The body of a multipart/form-data POST: form fields and file parts, sent in
// the order they were added.
class TMultipartFormData {
public:
  struct TPart {
    std::string Name;
    std::string Value;     // text of a form field
    std::string FileName;  // path of a file part (its content is sent)
    std::string ContentType;
    std::string Charset;
    std::string TransferEncoding;
    bool IsFile = false;
  };

  // A form field; sent with "text/plain; charset=<charset>" and the given
  // Content-Transfer-Encoding header (none when empty).
  void AddFormField(const std::string& name, const std::string& value, const std::string& charset = "UTF-8",
                    const std::string& transferEncoding = "8bit");
  // A file part with the file's content; the file is read when the request is sent.
  void AddFile(const std::string& name, const std::string& fileName,
               const std::string& contentType = "application/octet-stream");

  const std::vector<TPart>& Parts() const { return FParts; }

private:
  std::vector<TPart> FParts;
};

class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Request settings.
  std::string UserAgent;
  bool HandleRedirects = true;
  int RedirectMaximum = 15;
  int ConnectTimeout = 30;  // seconds; 0 = the library's default
  // Seconds without a single byte received after which the request fails; 0 = never.
  int ReadTimeout = 120;
  // A PEM bundle of trusted certificate authorities used instead of the
  // system's store (empty: the system's store).
  std::string CAFile;

  // Work events, called on the thread that runs the request.
  // Begin: once the final response's headers are in; the content length is
  // -1 when the server did not announce one.
  std::function<void(std::int64_t contentLength)> OnWorkBegin;
  // Work: after each piece of the body, with the number of body bytes so far.
  std::function<void(std::int64_t count)> OnWork;
  // End: once after Begin, whatever the outcome.
  std::function<void()> OnWorkEnd;
  // Called regularly while a request waits or transfers (also when no data
  // arrives), so that a caller can keep a window responsive.
  std::function<void()> OnIdle;

  // GET the URL; the body of the final response.
  std::string Get(const std::string& url);
  // GET the URL into a file. The body goes to a temporary file beside the
  // target, which replaces the target only when the transfer completed; on any
  // failure the target is left as it was.
  void Get(const std::string& url, const std::string& fileName);
  // POST a multipart form; the body of the final response.
  std::string Post(const std::string& url, const TMultipartFormData& form);

  // Asks the running request to stop; it then fails with EHttpAborted. May be
  // called from any thread. Each new request clears an earlier request.
  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }

  // The final response of the last request.
  int ResponseCode() const { return FResponseCode; }
  std::int64_t ContentLength() const { return FContentLength; }
  // The value of a response header (name compared ignoring case), empty when absent.
  std::string ResponseHeader(const std::string& name) const;
  std::string TransferEncoding() const { return ResponseHeader("Transfer-Encoding"); }
  std::string ContentType() const { return ResponseHeader("Content-Type"); }
  // The URL the final response came from (after redirects).
  const std::string& EffectiveUrl() const { return FEffectiveUrl; }

  // Receiver of a response body (internal to the client's implementation).
  struct TSink;

private:
  void Perform(const std::string& url, TSink& sink, const TMultipartFormData* form);

  std::atomic<bool> FCancelled{false};
  int FResponseCode = 0;
  std::int64_t FContentLength = -1;
  std::vector<std::pair<std::string, std::string>> FHeaders;
  std::string FEffectiveUrl;
};
