#pragma once
// Base of a saved session: its file, its kind of file and the recent-files
// list of that kind.
#include <memory>
#include <string>

#include "foundation/USessionFileSetting.h"
#include "platform/rtl/SysUtils.h"

class TMruList;

class TTaskSession : public TObject {
public:
  TTaskSession();
  ~TTaskSession() override;

  // Remembers the file name; an existing file is first copied to the name +
  // ".bak" (replacing an older copy; a failed copy is ignored); the name goes to
  // the top of the recent-files list. The subclass then writes the content.
  virtual void SaveAs(const std::string& fileName);
  // Remembers the file name and puts it at the top of the recent-files list.
  // The subclass then reads the content.
  virtual void Open(const std::string& fileName);
  // True when the other session holds equal models.
  virtual bool SameAs(TTaskSession* other) = 0;
  // Writes every model of the session into its section of the file.
  virtual void SaveToIni(const std::string& fileName) = 0;
  // True for a session with nothing chosen yet.
  virtual bool IsEmpty() = 0;
  // True when the file is a session file of this kind.
  virtual bool IsSessionFile(const std::string& fileName) = 0;
  // True when the file is the session's own: the very file (device and
  // inode) that its file name leads to, the one it was opened from or last
  // saved to. A save keeps what else the session's own file holds; any other
  // file it replaces whole.
  bool IsOwnFile(const std::string& fileName) const;
  // A new, empty session of the same conversion type (owned by the caller).
  virtual TTaskSession* CreateNew() = 0;
  // The two-line description of source and destination.
  virtual std::string GetDescription() = 0;

  // The recent-files list's key becomes "Software\Quorvell\Kestrix\" + the
  // setting's registry key; filter, default extension and section are kept.
  void SetFileSetting(const TSessionFileSetting& setting);
  // True without a file name; otherwise true when the file, opened into a new
  // session, differs from this one.
  bool IsModified();
  // The file name when set, else GetDescription.
  std::string GetCaption();

  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetFilter() const { return FFilter; }
  const std::string& GetDefaultExt() const { return FDefaultExt; }
  const std::string& GetSectionName() const { return FSectionName; }
  void SetSectionName(const std::string& section) { FSectionName = section; }
  TMruList* GetMruList() const { return FMruList.get(); }

protected:
  std::unique_ptr<TMruList> FMruList;
  std::string FFilter;
  std::string FDefaultExt;
  std::string FSectionName;
  std::string FFileName;
};
