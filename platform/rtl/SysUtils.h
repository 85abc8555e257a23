#pragma once
// Base object, exception classes and type names shared by every layer.
#include <exception>
#include <string>
#include <typeinfo>

// The readable name of a C++ type: the class name as declared ("TConvertSession").
std::string TypeDisplayName(const std::type_info& info);

// Root of every class that is created by name, cast with a checked cast or
// asked for its class name.
class TObject {
public:
  virtual ~TObject() = default;
  // The class name of the object's dynamic type.
  std::string ClassName() const { return TypeDisplayName(typeid(*this)); }
};

// Base of all exceptions of the system; the message is shown and logged as it stands.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }

private:
  std::string FMessage;
};

class EInOutError : public Exception {
public:
  EInOutError(std::string message, int errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};
class EFOpenError : public Exception { using Exception::Exception; };
class EFCreateError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EInvalidCast : public Exception { using Exception::Exception; };
class EAbort : public Exception { using Exception::Exception; };
class EArgumentError : public Exception { using Exception::Exception; };
