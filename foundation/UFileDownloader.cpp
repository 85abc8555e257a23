/*
 * Downloads a URL into a file through an HTTP client and turns the client's events into
 * progress-monitor reports. The constructor routes the client's work-begin, work and idle events
 * to WorkBegin, Work and ProcessMessages. Download resets the shared counters and the monitor,
 * then runs the blocking Get and maps its outcome to a status and a result. Stop sets FStopped and
 * cancels the client; ProcessMessages cancels again after each host callback, so a Stop pressed in
 * a message handler ends the transfer. Without a known size, progress runs on a pseudo scale of
 * 100.
 */
#include "foundation/UFileDownloader.h"

#include "foundation/UMockProgressMonitor.h"
#include "platform/http/HttpClient.h"

namespace {

const char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";

// A shared do-nothing monitor stands in when none is set, so no method checks for null.
TProgressMonitor& NoMonitor() {
  static TMockProgressMonitor monitor;
  return monitor;
}

// The copy is lowercased (ASCII only) so that "Chunked" matches as well.
bool ContainsChunked(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s.find("chunked") != std::string::npos;
}

}  // namespace

TFileDownloader::TFileDownloader() : FClient(std::make_unique<THttpClient>()) {
  FClient->OnWorkBegin = [this](std::int64_t length) { WorkBegin(length); };
  FClient->OnWork = [this](std::int64_t count) { Work(count); };
  FClient->OnIdle = [this] { ProcessMessages(); };
}

TFileDownloader::~TFileDownloader() = default;

void TFileDownloader::ProcessMessages() {
  if (OnProcessMessages) OnProcessMessages();
  if (FStopped) FClient->Cancel();
}

void TFileDownloader::SetCAFile(const std::string& fileName) { FClient->CAFile = fileName; }

bool TFileDownloader::SizeKnown() const { return !ContainsChunked(FClient->TransferEncoding()) && FContentLength > 0; }

void TFileDownloader::WorkBegin(std::int64_t contentLength) {
  TProgressMonitor& monitor = FMonitor ? *FMonitor : NoMonitor();
  FContentLength = contentLength;
  monitor.SetTotal(SizeKnown() ? FContentLength : 100);
  monitor.SetStartTime(GetTickCountMs());
}

void TFileDownloader::Work(std::int64_t count) {
  TProgressMonitor& monitor = FMonitor ? *FMonitor : NoMonitor();
  if (SizeKnown()) {
    monitor.Progress(count);
  } else {
    // Traced: 5, 10, …, 90, 95, then 85, 90, 95 again, so it never reaches 100 before Finish.
    if (FPseudoPosition > 90) FPseudoPosition = 80;
    FPseudoPosition += 5;
    monitor.Progress(FPseudoPosition);
  }
  ProcessMessages();
}

bool TFileDownloader::Download(const std::string& url, const std::string& fileName) {
  TProgressMonitor& monitor = FMonitor ? *FMonitor : NoMonitor();
  FStopped = false;
  FPseudoPosition = 0;
  FContentLength = 0;
  monitor.Reset();
  FClient->UserAgent = kUserAgent;
  FClient->HandleRedirects = true;
  try {
    FClient->Get(url, fileName);
  } catch (const EHttpAborted&) {
    // An abort that Stop did not cause counts as a failure.
    if (!FStopped) {
      monitor.Progress(0);
      monitor.SetStatus("Download Failed.");
      throw Exception("Operation aborted.");
    }
    monitor.Progress(0);
    monitor.SetStatus("Download Stopped.");
    return false;
  } catch (const std::exception& e) {
    monitor.Progress(0);
    monitor.SetStatus("Download Failed.");
    throw Exception(e.what());
  }
  // The byte total when the size is known, else the end of the pseudo scale.
  monitor.Finish(SizeKnown() ? FContentLength : 100);
  monitor.SetStatus("Download Complete.");
  return true;
}

void TFileDownloader::Stop() {
  FStopped = true;
  FClient->Cancel();
}
