#pragma once
// The hash and cipher functions of nettle, opened on first use: only the
// saved-password cipher needs them, so a run that stores and reads no
// password never loads the library.
#include <nettle/des.h>
#include <nettle/md5.h>

#include <string>

struct TNettleLibrary {
  decltype(&::nettle_md5_init) Md5Init = nullptr;
  decltype(&::nettle_md5_update) Md5Update = nullptr;
  decltype(&::nettle_md5_digest) Md5Digest = nullptr;
  decltype(&::nettle_des_set_key) DesSetKey = nullptr;
  decltype(&::nettle_des_encrypt) DesEncrypt = nullptr;
  decltype(&::nettle_des_decrypt) DesDecrypt = nullptr;
  std::string Error;
};

// The functions; raises Exception when the library cannot be opened.
const TNettleLibrary& NettleLibrary();
