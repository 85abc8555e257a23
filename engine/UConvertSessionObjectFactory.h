#pragma once
// Decides which classes implement a conversion type, and creates sessions,
// option models, UI packages, controllers, page forms, wizards, executors and
// outputers.
//
// Classes that vary by source or destination type are registered by a product
// subclass per role ("SourceOptions", "DestController", ...) as stems without
// the leading "T" and created by their qualified name "U<stem>.T<stem>" through
// TRttiUtil. Classes chosen by rule (by the conversion kind, or built-in
// defaults of a role) are made by creators registered under their class name
// (RegisterCreator); the window classes register theirs from the forms
// libraries, so this factory never depends on them. Each typed creator checks
// the new object against the base class that its caller expects (the template
// argument; its default is the base class the operation promises).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/URttiUtil.h"
#include "foundation/USessionFileSetting.h"
#include "foundation/USessionObjectFactory.h"
#include "platform/rtl/Classes.h"

class TConvertTypeOptions;
class TTaskSession;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TDestOptions;
class TFileExportOptions;
class TDestSetContainOptions;
class TSourceSetOptions;
class TDestSetOptions;
class TItemMapOptions;
class TItemMapSourceColumnOptions;
class TItemMapDestColumnOptions;
class TLobConvertOptions;
class TPartUIPackage;
class TDataConvertController;

// The arguments a registered creator makes its object from.
struct TCreatorArgs {
  // The conversion type (not owned); for sessions, wizards, packages and maps.
  TConvertTypeOptions* TypeOptions = nullptr;
  // The source, destination or item type the class serves.
  std::string TypeText;
  // "SetTypeNTo1" or "SetTypeNToN" for the many-item parts.
  std::string SetType;
  // A session and a composite UI package (not owned), for view configurations.
  TObject* Session = nullptr;
  TObject* Package = nullptr;
  // The log file of an outputer.
  std::string LogFile;
};
// Makes a new object (owned by the caller) from the arguments.
using TCreator = std::function<TObject*(const TCreatorArgs& args)>;

class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
  TConvertSessionObjectFactory();
  ~TConvertSessionObjectFactory() override;
  TConvertSessionObjectFactory(const TConvertSessionObjectFactory&) = delete;
  TConvertSessionObjectFactory& operator=(const TConvertSessionObjectFactory&) = delete;

  // Creates the five registries and has the product class fill them, in the
  // order session-file types, session-file settings, dialog classes, part
  // classes. Called once right after construction (Create does it).
  void AfterConstruction();
  template <class T, class... A>
  static std::unique_ptr<T> Create(A&&... args) {
    auto factory = std::make_unique<T>(std::forward<A>(args)...);
    factory->AfterConstruction();
    return factory;
  }

  // --- creators of rule-chosen classes (process-wide) ---
  // Registers the creator of a class name ("TNItemSourceSetUIPackage"); a
  // second registration replaces the first.
  static void RegisterCreator(const std::string& className, TCreator creator);
  static bool HasCreator(const std::string& className);
  // A new object of the class; an unregistered class logs and raises
  // "Can not find class type: U<stem>.T<stem>".
  static std::unique_ptr<TObject> CreateRegistered(const std::string& className, const TCreatorArgs& args);

  // --- TSessionObjectFactory ---
  // True when the file's extension (with its dot) equals a registered one
  // exactly, or else when the file's keys name a kind of session that a
  // registered extension stands for (GetConvertTypeByContent): a session
  // saved under another name ("report.txt", "x.ULD") runs as the window runs it.
  bool IsSessionFile(const std::string& fileName) override;
  // The conversion type a text file's keys name as a window tells it
  // (TConvertTypeOptions::SessionFileConvertType), when a registered
  // extension stands for it; empty for a file that is missing, not text
  // (a NUL byte, but in UTF-16), or names no such kind.
  std::string GetConvertTypeByContent(const std::string& fileName);
  // A session of the file's conversion type, opened from the file.
  TTaskSession* NewSession(const std::string& fileName) override;
  // A new convert-session executor (the file name is not used).
  TSessionExecutor* NewSessionExecutor(const std::string& fileName) override;
  // A new log outputer writing to the log file (the session file is not used).
  TOutputer* NewOutputer(const std::string& sessionFileName, const std::string& logFileName) override;

  // --- registries, filled by the product class ---
  virtual void RegisterSessionFileTypes() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterDialogClasses() = 0;
  virtual void RegisterPartClasses() = 0;

  // A page form for a page kind: "Summary" and "Convert" here; a product
  // class answers the others and falls back to this. Anything else raises
  // "Error ItemType/DlgType: <item type>/<page kind>".
  virtual std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind);
  // The item-map column models and controllers and the LOB parts (owned by
  // the caller), answered by the product class.
  virtual TItemMapSourceColumnOptions* NewItemMapSourceColumnOptions(const std::string& sourceSetType) = 0;
  virtual TItemMapDestColumnOptions* NewItemMapDestColumnOptions() = 0;
  virtual TDataConvertController* NewItemMapSourceColumnController(const std::string& sourceSetType) = 0;
  virtual TDataConvertController* NewItemMapDestColumnController() = 0;
  virtual TDataConvertController* NewItemMapFieldsConfigColumnController() = 0;
  // A null field-map controller for the destinations "TableSet" and
  // "MongoCollectionSet"; any other raises
  // "TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: <description>".
  // (A controller; the caller casts it with Checked<>.)
  virtual std::unique_ptr<TObject> NewFieldMapController(TConvertTypeOptions* typeOptions);
  virtual TLobConvertOptions* NewLobConvertOptions() = 0;
  virtual TPartUIPackage* NewLobUnloadDetailUIPackage() = 0;
  virtual TDataConvertController* NewLobUnloadDetailController() = 0;
  // Whether the field-map grid shows its null-value column; true.
  virtual bool ShowNullIfColumn() { return true; }

  // Sets the role's class name of a type (the second registration of a type wins).
  void RegisterSourceClass(const std::string& sourceType, const std::string& role, const std::string& className);
  void RegisterDestClass(const std::string& destType, const std::string& role, const std::string& className);
  // ".uld" -> "TableToSelectFile".
  void RegisterSessionFileType(const std::string& extension, const std::string& convertType);
  void RegisterSessionFileSetting(const std::string& convertType, const TSessionFileSetting& setting);
  // A form creator by name (this product registers none).
  void RegisterDialogClass(const std::string& name, TCreator creator);

  // The class name of a role for a type; "Csv" and "Tsv" are looked up as
  // "Txt". Raises when the role or the type has no entry.
  std::string GetSourceTypeClass(const std::string& sourceType, const std::string& role);
  std::string GetDestTypeClass(const std::string& destType, const std::string& role);
  // "U" + name + ".T" + name.
  static std::string QualifiedClassName(const std::string& name);
  // type + "_Origin".
  static std::string OriginTypeName(const std::string& type);
  // The registered setting; an empty record when the type has none.
  TSessionFileSetting GetSessionFileSetting(const std::string& convertType);
  // The conversion type registered for the extension (letter case ignored); empty when none.
  std::string GetConvertTypeByExt(const std::string& extension);
  // True for exactly "Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf".
  static bool IsFileType(const std::string& type);
  // "tables", "collections" or "files".
  static std::string GetItemKindWord(const std::string& setType);

  // A new session of the type, with the type's session-file setting.
  std::unique_ptr<TTaskSession> NewSessionByType(TConvertTypeOptions* typeOptions);

  // --- type-keyed creators ---
  // The object for a role of a type: the role's built-in default made by its
  // creator, any other class by its qualified name.
  std::unique_ptr<TObject> NewSourceTypeObject(const std::string& sourceType, const std::string& role);
  std::unique_ptr<TObject> NewDestTypeObject(const std::string& destType, const std::string& role);
  template <class T>
  std::unique_ptr<T> NewSourcePart(const std::string& sourceType, const std::string& role) {
    return Checked<T>(NewSourceTypeObject(sourceType, role));
  }
  template <class T>
  std::unique_ptr<T> NewDestPart(const std::string& destType, const std::string& role) {
    return Checked<T>(NewDestTypeObject(destType, role));
  }

  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewSourceUIPackage(const std::string& sourceType) {
    return NewSourcePart<T>(sourceType, "SourceUIPackage");
  }
  template <class T = TSourceOptions>
  std::unique_ptr<T> NewSourceOptions(const std::string& sourceType) {
    return NewSourcePart<T>(sourceType, "SourceOptions");
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewSourceController(const std::string& sourceType) {
    return NewSourcePart<T>(sourceType, "SourceController");
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewSourceSetChoiceUIPackage(const std::string& itemType) {
    return NewSourcePart<T>(itemType, "SourceSetChoiceUIPackage");
  }
  template <class T = TSourceSetChoiceOptions>
  std::unique_ptr<T> NewSourceSetChoiceOptions(const std::string& itemType) {
    return NewSourcePart<T>(itemType, "SourceSetChoiceOptions");
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewSourceSetChoiceController(const std::string& itemType) {
    return NewSourcePart<T>(itemType, "SourceSetChoiceController");
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewDestUIPackage(const std::string& destType) {
    return NewDestPart<T>(destType, "DestUIPackage");
  }
  template <class T = TDestOptions>
  std::unique_ptr<T> NewDestOptions(const std::string& destType) {
    return NewDestPart<T>(destType, "DestOptions");
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewDestController(const std::string& destType) {
    return NewDestPart<T>(destType, "DestController");
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewFileExportUIPackage(const std::string& destType) {
    return NewDestPart<T>(destType, "FileExportUIPackage");
  }
  template <class T = TFileExportOptions>
  std::unique_ptr<T> NewFileExportOptions(const std::string& destType) {
    return NewDestPart<T>(destType, "FileExportOptions");
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewFileExportController(const std::string& destType) {
    return NewDestPart<T>(destType, "FileExportController");
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewDestSetContainUIPackage(const std::string& itemDestType) {
    return NewDestPart<T>(itemDestType, "DestSetContainUIPackage");
  }
  template <class T = TDestSetContainOptions>
  std::unique_ptr<T> NewDestSetContainOptions(const std::string& itemDestType) {
    return NewDestPart<T>(itemDestType, "DestSetContainOptions");
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewDestSetContainController(const std::string& itemDestType) {
    return NewDestPart<T>(itemDestType, "DestSetContainController");
  }

  // --- kind-keyed creators ---
  // The class that an operation ("NewSourceSetOptions", ...) makes for the
  // conversion kind of the type options, with its arguments. Raises
  // "TConvertSessionObjectFactory.<operation> Error ConvertTypeOptions: <description>"
  // where the kind has no class; NewItemMapController answers an empty name.
  // Rows whose one-to-one class is the type's own role class answer the
  // role's object through the type-keyed path instead.
  std::unique_ptr<TObject> NewKindObject(const std::string& operation, TConvertTypeOptions* typeOptions);

  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewSourceAreaUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewSourceAreaUIPackage", t));
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewDestAreaUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewDestAreaUIPackage", t));
  }
  template <class T = TSourceSetOptions>
  std::unique_ptr<T> NewSourceSetOptions(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewSourceSetOptions", t));
  }
  template <class T = TDestSetOptions>
  std::unique_ptr<T> NewDestSetOptions(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewDestSetOptions", t));
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewSourceSetController(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewSourceSetController", t));
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewDestSetController(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewDestSetController", t));
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewExecuteUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewExecuteUIPackage", t));
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewExcuteController(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewExcuteController", t));
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewItemMapUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewItemMapUIPackage", t));
  }
  // Null for a single source into many files.
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewItemMapController(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewItemMapController", t));
  }
  template <class T = TItemMapOptions>
  std::unique_ptr<T> NewItemMapOptions(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewItemMapOptions", t));
  }
  // The wizard's composite package.
  template <class T>
  std::unique_ptr<T> NewUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewUIPackage", t));
  }
  // Logs "NewWizard, ConvertTypeOptions, <description>" at debug level first.
  template <class T>
  std::unique_ptr<T> NewWizard(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewWizard", t));
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewPreviewUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewPreviewUIPackage", t));
  }
  template <class T = TDataConvertController>
  std::unique_ptr<T> NewPreviewController(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewPreviewController", t));
  }
  template <class T = TPartUIPackage>
  std::unique_ptr<T> NewFieldMapUIPackage(TConvertTypeOptions* t) {
    return Checked<T>(NewKindObject("NewFieldMapUIPackage", t));
  }
  // TConvertSessionViewConfiguration over a session and a composite package.
  template <class T>
  std::unique_ptr<T> NewViewConfiguration(TObject* session, TObject* package) {
    TCreatorArgs args;
    args.Session = session;
    args.Package = package;
    return Checked<T>(CreateRegistered("TConvertSessionViewConfiguration", args));
  }

  // The checked cast of a new object: null stays null; an object of another
  // class is freed and raises "Cast Error: TObject to <T>, Real type: <class>".
  template <class T>
  static std::unique_ptr<T> Checked(std::unique_ptr<TObject> object) {
    T* cast = CheckedCast<T>(object.get());
    object.release();
    return std::unique_ptr<T>(cast);
  }

protected:
  std::string GetTypeClass(std::map<std::string, TStringList>& classes, const std::string& type,
                           const std::string& role, const char* operation, const char* typeWord);

  std::unique_ptr<TStringList> FSessionFileTypes;
  std::unique_ptr<std::map<std::string, TSessionFileSetting>> FSessionFileSettings;
  std::unique_ptr<std::map<std::string, TCreator>> FDialogClasses;
  std::unique_ptr<std::map<std::string, TStringList>> FSourceClasses;
  std::unique_ptr<std::map<std::string, TStringList>> FDestClasses;
};

class TDBObjectFactory;
class TDBConvertObjectFactory;

// The factory of the process (not owned): set by the application's construction
// and read by option models, packages, controllers, wizards and the command line.
extern TConvertSessionObjectFactory* CurrentSessionObjectFactory;
// The factory of the process; raises "No session object factory" when none is set.
TConvertSessionObjectFactory& CurrentFactory();

// The database object factories of the source and the target (not owned; the
// target ones stay null in this product), set by the application's construction.
extern TDBObjectFactory* SourceDBObjectFactory;
extern TDBObjectFactory* TargetDBObjectFactory;
extern TDBConvertObjectFactory* SourceDBConvertObjectFactory;
extern TDBConvertObjectFactory* TargetDBConvertObjectFactory;
