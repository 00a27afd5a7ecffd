/*
 * Holds the song shop plug-in's actions: three subscription actions that only log, and a
 * password-page action. The password action opens the page through a replaceable opener, and only
 * when the address is https.
 */
#include "database/karaoke_net/zr_browser_plugin_karaoke_net.h"

#include <atomic>

#include "common/zr_desktop.h"
#include "common/zr_https_url.h"
#include "common/zr_logging.h"
#include "karaoke_net/zr_karaoke_net.h"

namespace {

// Atomic, so a test thread replacing the opener does not race the main thread reading it.
std::atomic<ZRBrowserPluginKaraokeNet::BrowserOpener> browserOpener{nullptr};

}  // namespace

void ZRBrowserPluginKaraokeNet::setBrowserOpener(BrowserOpener opener) {
  browserOpener = opener;
}

void ZRBrowserPluginKaraokeNet::internal_showSubscriptionsWindow_addSub(wxWindow*) {
  if (karnet1 != nullptr) ZRLOGLOC("song shop: %s is not implemented", __func__);
}

void ZRBrowserPluginKaraokeNet::internal_showSubscriptionsWindow_cancelSub(wxWindow*) {
  if (karnet1 != nullptr) ZRLOGLOC("song shop: %s is not implemented", __func__);
}

void ZRBrowserPluginKaraokeNet::internal_showSubscriptionsWindow_renewSub(wxWindow*) {
  if (karnet1 != nullptr) ZRLOGLOC("song shop: %s is not implemented", __func__);
}

void ZRBrowserPluginKaraokeNet::internal_openPasswordChangeForgetLink(wxWindow*) {
  if (karnet1 == nullptr) return;
  const ZRString url = karnet1->getURLForgetPassword();
  // Non-https addresses are logged and never opened.
  if (!isHttpsUrl(url.utf8())) {
    ZRLOG("error: song shop password page is not an https address; not opened");
    return;
  }
  // A null opener falls back to the default browser; the opener's result is ignored.
  const BrowserOpener opener = browserOpener.load();
  (opener != nullptr ? opener : &openUrlInDefaultBrowser)(url);
}
