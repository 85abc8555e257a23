#pragma once
// The per-user key store that stands in for the registry.
//
// HKEY_CURRENT_USER lives in one file, $XDG_CONFIG_HOME/Quorvell/registry.ini
// (default ~/.config), mode 0600, one section per key path:
//   [Software\Quorvell\Kestrix]
//   NotShowLaunch=i:1
//   LastSourceServer=s:root@localhost:3306
// Value types: s (string), x (expandable string), i (32-bit integer), b (binary
// as hexadecimal). In names and values "\" is written "\\", CR "\r", LF "\n"
// and "=" (names only) "\e"; in section names "%", "]", CR and LF are
// percent-encoded. Key paths and value names ignore letter case.
//
// Every change reads the file, applies the change and replaces the file
// atomically (temporary file + rename) while holding an exclusive lock on
// registry.ini.lock beside it, so two processes writing at once lose nothing.
// The folder (made mode 0700), the file and the lock are opened without
// following a link, their modes set on what was opened: a link, anything but
// a folder or a regular file, or another user's object at one of their names
// is refused (ERegistryException naming it and saying why).
// Reads take the file as it stands (a rename never shows half a file). Within
// a TRegistryBatch the changes of a thread are made together (see there).
// HKEY_LOCAL_MACHINE has no store here: every key of it is missing.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

class ERegistryException : public Exception {
  using Exception::Exception;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
public:
  TRegistry() = default;

  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY root);

  // Opens a key: a path starting with "\" is taken from the root, any other
  // relative to the key that is open. With canCreate a missing key (and its
  // missing parents) is created. False when the key is missing (or cannot be
  // created); the open key is then unchanged.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // Path of the open key, without a leading "\" ("" = the root).
  const std::string& CurrentPath() const { return FCurrentPath; }

  bool KeyExists(const std::string& key);
  bool CreateKey(const std::string& key);
  // Deletes the key with everything below it. False when it did not exist.
  bool DeleteKey(const std::string& key);
  bool HasSubKeys();
  // Names of the direct sub-keys of the open key, in store order.
  void GetKeyNames(TStrings& strings);
  void GetValueNames(TStrings& strings);

  bool ValueExists(const std::string& name);
  bool DeleteValue(const std::string& name);
  TRegDataType GetDataType(const std::string& name);

  // Missing value: "". A value of another type raises ERegistryException
  // "Invalid data type for '<name>'".
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  // Missing value: ERegistryException "Failed to get data for '<name>'"; a
  // value of another type: "Invalid data type for '<name>'".
  int ReadInteger(const std::string& name);
  void WriteInteger(const std::string& name, int value);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  std::string ReadBinaryData(const std::string& name);
  void WriteBinaryData(const std::string& name, const std::string& bytes);

  // The store file of HKEY_CURRENT_USER.
  static std::string StoreFileName();

private:
  std::string Resolve(const std::string& key) const;
  void CheckWritable() const;
  HKEY FRootKey = HKEY_CURRENT_USER;
  std::string FCurrentPath;
  bool FOpen = false;
  bool FReadOnly = false;
};

// A batch of changes to the store: while it lives, every TRegistry of the
// thread reads and changes one copy of the store, read when first used.
// Commit takes the store's lock, makes the batch's changes again on the store
// as it then stands (so what another process wrote meanwhile stays) and writes
// it once when they changed it, not at all when they did not. A batch that
// ends uncommitted drops its changes. Batches nest: an inner one joins the
// outermost, whose Commit writes.
//
// A batch made with storeMayFail (the outermost one) lets a store that cannot
// be made (a HOME or configuration folder that cannot be written) fail only
// its Commit: the changes are made on the batch's copy all the same, so what
// is read back within the batch is what was written.
class TRegistryBatch {
public:
  explicit TRegistryBatch(bool storeMayFail = false);
  ~TRegistryBatch();
  TRegistryBatch(const TRegistryBatch&) = delete;
  TRegistryBatch& operator=(const TRegistryBatch&) = delete;
  // Raises ERegistryException when the store cannot be written.
  void Commit();
  // Drops the changes this thread's batch holds so far: Commit writes none of
  // them (a run refused before it began leaves the store as it was).
  static void Discard();

protected:
  bool IsOutermost() const { return FOutermost; }

private:
  bool FOutermost;
};

// A batch that holds the store's lock from its start to its end (when it is
// the outermost one): what it reads is the store as no other process can
// change it meanwhile, so a change made from what was read (a list read,
// changed and written back whole) loses nothing another process wrote. Raises
// ERegistryException when the store cannot be made or locked. Within another
// batch it is that batch's part and holds no lock: RegistryUpdate is what
// keeps a change made from what was read whole there too.
class TRegistryLockedBatch : public TRegistryBatch {
public:
  TRegistryLockedBatch();
};

// A change made from what is read (a list read, changed and written back
// whole): `update` reads and changes the store through TRegistry. Alone it
// runs in a TRegistryLockedBatch and is written at its end. Within a batch
// that holds no lock (whose copy of the store may be older than the store),
// it runs on the batch's copy at once, so that what the batch reads back is
// what it did, and runs again at the batch's Commit, under the store's lock,
// on the store as it then stands, in place of the values it wrote: what
// another process stored meanwhile (its entry of the same list) stays.
// `update` must do the same from the same store whenever it runs.
void RegistryUpdate(const std::function<void()>& update);
