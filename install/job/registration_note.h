#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "product/install_context.h"

namespace install {

// What the registration of an installation takes from its run (the install folder and the
// identity values), as text the commit's journal keeps: should the run end between the commit
// and the registration, the next start registers the installation from it (see
// CompleteInterruptedInstallations). One "<name>=<value in hexadecimal>" line per value.
std::string RegistrationNote(const product::InstallContext& context);

// The context a note describes, for the steps that register; nothing when the note is not one
// (a value missing or malformed, no install folder).
std::optional<product::InstallContextPtr> ContextFromRegistrationNote(std::string_view note);

}  // namespace install
