#pragma once

// Where things sit inside an installed build folder. The application writes the same layout;
// the helper keeps its own copy of these names because it shares no code with it.
namespace marl::relaunch::layout {

inline constexpr char manifestName[] = "manifest.json";
inline constexpr char signatureName[] = "manifest.sig";
inline constexpr char executablesFolder[] = "bin";
inline constexpr char helpersFolder[] = "marl";
inline constexpr char helpersParentFolder[] = "libexec";
// A manifest larger than this is not a manifest.
inline constexpr long long manifestLimit = 8 * 1024 * 1024;

} // namespace marl::relaunch::layout
