#pragma once
// Fetches a file over HTTP or HTTPS for a source given as a URL and reports the
// transfer to a progress monitor.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

class THttpClient;
class TProgressMonitor;

class TFileDownloader : public TObject {
public:
  TFileDownloader();
  ~TFileDownloader() override;

  // The monitor that receives the transfer's progress (not owned); without one
  // the progress goes nowhere.
  void SetMonitor(TProgressMonitor* monitor) { FMonitor = monitor; }
  // A PEM bundle of certificate authorities trusted instead of the system's
  // store (empty: the system's store).
  void SetCAFile(const std::string& fileName);

  // Downloads the URL into the file. The file is replaced only when the whole
  // body has arrived; after a failure or a Stop it is left as it was.
  // Returns true when the download completed, false when it was stopped.
  // A failure reports "Download Failed." to the monitor and raises an
  // exception with the failure's message.
  bool Download(const std::string& url, const std::string& fileName);
  // Stops a running download (from a work event or another thread); the
  // monitor then shows "Download Stopped.".
  void Stop();

  // Called after every progress report and regularly while the transfer
  // waits, so that a window can process its pending messages (a download runs
  // on the thread that calls Download; its Stop button is reached this way).
  std::function<void()> OnProcessMessages;

private:
  void ProcessMessages();
  void WorkBegin(std::int64_t contentLength);
  void Work(std::int64_t count);
  bool SizeKnown() const;

  std::unique_ptr<THttpClient> FClient;
  TProgressMonitor* FMonitor = nullptr;
  std::int64_t FContentLength = 0;
  std::atomic<bool> FStopped{false};
  int FPseudoPosition = 0;
};
