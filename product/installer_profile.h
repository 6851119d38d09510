#pragma once

#include <map>
#include <string>

namespace product {

// Everything that names or describes the one product this installer installs. Compiled in and
// read-only at run time; code takes a profile as a parameter, with CompiledProfile() as the
// default, so that tests can pass their own.
//
// Text forms: plain std::string fields hold UTF-8 ("wide" text); fields ending in `Ansi` and those
// marked "code page 936" hold the narrow bytes that leave the program in that code page.
struct InstallerProfile {
  // Product identity.
  std::string appId;               // "qmvt": skin folder, statistics "appid", install record "app"
  std::string mutexName;           // single-instance lock name
  std::string displayName;         // "Vantoria": titles, labels, shortcut names
  std::string displayNameAnsi;     // displayName in code page 936 (uninstall entry)
  std::string productDirName;      // folder appended to the install location; package file name
  std::string requiredSpaceText;   // fixed required-space figure of the custom page
  std::string packageUrl;          // https URL of the package archive
  std::string mainExe;             // main program inside the install folder
  std::string mainExe64;           // replaces mainExe on 64-bit systems when set

  // Optional post-install actions (all relative to the install folder).
  std::string relateFileTool;
  std::string relateDll32;
  std::string relateDll64;
  std::string regDlls;             // "|"-separated DLL names
  std::string regDlls64;           // replaces regDlls on 64-bit systems when set
  std::string regDllsAll;          // registered on every system
  std::string postRunExe;
  std::string postRunArgs;

  // Registry.
  std::string uninstallKeyRoot;    // parent key of the uninstall entry, ends with "\"
  std::string vendorKey;           // key holding the machine identifier, "Software\TWLPRQ"
  std::string displayVersion;
  std::string publisher;           // code page 936

  // Deployment settings of the network side.
  std::string statsHost;           // host[:port] of the statistics endpoint
  std::string statsSigningKey;     // 17 ASCII characters shared with the statistics service
  std::string caBundlePath;        // PEM trust store; empty means the system's store
  // The customer-service address the error notice's "联系客服" opens; empty: the notice offers
  // no contact button.
  std::string serviceLink;
  long connectTimeoutSeconds = 30;
  long lowSpeedTimeSeconds = 60;   // a download that receives nothing this long fails
  // The publisher's minisign public key (the base64 line of minisign.pub). When set, a package is
  // installed only with a valid signature by this key, fetched from packageUrl + ".minisig";
  // empty: the package is not checked.
  std::string publisherKey;

  // An installation for every user (the installer runs as root) goes to the standard machine
  // folders. When this names an environment variable (the local profile only: tests and the
  // demo), a root run whose environment sets it to an absolute folder puts them under that
  // folder instead ("/opt/" becomes "<folder>/opt/", and so on). Empty: never moved.
  std::string machineRootVariable;

  // The licence agreement in other languages, by the window's language ("en_US"), UTF-8. A
  // desktop in a language without one is shown the Chinese agreement linked into the program.
  std::map<std::string, std::string, std::less<>> licences;
};

// The profile compiled into this build (selected when the build is configured).
const InstallerProfile& CompiledProfile();

// The product's main program: installDir + mainExe64 on a 64-bit system when mainExe64 is set,
// otherwise installDir + mainExe.
std::string MainProgramPath(const InstallerProfile& profile, const std::string& installDir, int osBits);

}  // namespace product
