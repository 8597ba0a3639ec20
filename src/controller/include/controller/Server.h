#pragma once
// The in-process server: registration of the Import class under its ProgID and class
// identifier, its class object, and whether the server may be unloaded.
#include <array>
#include <cstdint>
#include <string_view>

#include "com/ClassRegistry.h"

namespace qelimport {

inline constexpr std::string_view kProgId = "QelImport.Import";
// Chosen once; registration and the type library refer to them, so they never change.
inline constexpr std::string_view kClsidImport = "{7C4E2A91-3B5D-4F68-A1C2-9D8E6F0B4A37}";
inline constexpr std::string_view kIidImport = "{2E9B6D14-8A3C-4C71-B5F0-6A1D3E7C9B82}";
inline constexpr std::string_view kLibIdQelImport = "{A5D3F7C2-1E4B-4B96-8C0A-3F2E5D7B9C14}";
inline constexpr std::uint16_t kTypeLibMajor = 2, kTypeLibMinor = 0;

// The results of the server entry points (S_OK, S_FALSE, CLASS_E_CLASSNOTAVAILABLE;
// named apart from the Windows headers' macros, which they would collide with).
inline constexpr std::int32_t kServerOk = 0;
inline constexpr std::int32_t kServerFalse = 1;
inline constexpr std::int32_t kClassNotAvailable = static_cast<std::int32_t>(0x80040111u);

std::int32_t DllRegisterServer();
std::int32_t DllUnregisterServer();
// The class object (factory) of a class identifier, or kClassNotAvailable.
std::int32_t DllGetClassObject(std::string_view clsid, com::Factory& factory);
// kServerOk when no object of the server is alive, else kServerFalse.
std::int32_t DllCanUnloadNow();

// The "_IID_IMPORT" resource: the value 16 (little-endian) and the _Import IID in its
// standard 16-byte layout.
std::array<std::uint8_t, 20> ImportIidResource();

// Registers the component's classes in the process's class registry.
inline void registerClasses() { DllRegisterServer(); }

}  // namespace qelimport
