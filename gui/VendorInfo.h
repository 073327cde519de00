#ifndef VENDORINFO_H
#define VENDORINFO_H

// The maker's details, in one place: the About dialog shows them and the Help
// menu links to the web site. All of them are fictional placeholders; the web
// host comes from the build (PELLIX_VENDOR_HOST) and defaults to a reserved
// ".example" name, so no build ever sends users to some unrelated real site.

#ifndef PELLIX_VENDOR_HOST
#    define PELLIX_VENDOR_HOST "www.kelvora.example"
#endif

namespace Vendor {

inline constexpr char COMPANY[] = "Kelvora Devices Ltd.";
inline constexpr char STREET[] = "17 Harbour Lane";
inline constexpr char POSTCODE_TOWN[] = "99999 Northbridge";
inline constexpr char PHONE[] = "+1 555 0142";
inline constexpr char FAX[] = "+1 555 0143";
inline constexpr char EMAIL[] = "support@kelvora.example";

inline constexpr char HOST[] = PELLIX_VENDOR_HOST;
inline constexpr char HOME_URL[] = "https://" PELLIX_VENDOR_HOST "/";
inline constexpr char DOWNLOADS_URL[] = "https://" PELLIX_VENDOR_HOST "/en/downloads";

} // namespace Vendor

#endif // VENDORINFO_H
