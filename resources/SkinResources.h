// The skin images compiled into every program that links lumivue_resources, loaded by their
// resource paths ":/Resources/<name>" (resources/skin/strips.txt lists them).
#pragma once

#include <QStringList>

namespace SkinResources {

inline constexpr char kRoot[] = ":/Resources/";

// Every image present under kRoot, as names relative to it, sorted. Empty when the resources were
// not linked into the program.
QStringList ImageNames();

} // namespace SkinResources
