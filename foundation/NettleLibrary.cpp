/*
 * Loads nettle's shared library and resolves six MD5 and DES functions into a static table. The
 * first call to NettleLibrary does the load, and each later call returns the same table.
 */
#include "foundation/NettleLibrary.h"

#include "platform/rtl/SharedLibrary.h"
#include "platform/rtl/SysUtils.h"

const TNettleLibrary& NettleLibrary() {
  // A failed load is kept in Error rather than thrown, so the table is still built only once, and
  // each call raises the same message instead of loading again.
  static const TNettleLibrary lib = [] {
    TNettleLibrary l;
    l.Error = LoadSharedLibrary(KX_LIBNETTLE_SONAME, {{"nettle_md5_init", &l.Md5Init},
                                                      {"nettle_md5_update", &l.Md5Update},
                                                      {"nettle_md5_digest", &l.Md5Digest},
                                                      {"nettle_des_set_key", &l.DesSetKey},
                                                      {"nettle_des_encrypt", &l.DesEncrypt},
                                                      {"nettle_des_decrypt", &l.DesDecrypt}});
    return l;
  }();
  if (!lib.Error.empty()) throw Exception("The cipher library cannot be loaded: " + lib.Error);
  return lib;
}
