// Navigation, page state and quick links.
#include "mainwindow/quillet_frm.h"

#include "common/typed_address.h"

// The box's text as a current browser reads it: an address that names its
// scheme goes to the engine as typed, one without gets its scheme and shows
// that in the box, and text of which no address can be made is told rather
// than silently dropped.
void TQuilletFrm::GoBtnClick() {
  const std::string text = URLText();
  const TTypedAddress typed = FixUpTypedAddress(text);
  switch (typed.Kind) {
    case TTypedAddress::TKind::Empty:
      WVBrowser1.Navigate(text);
      return;
    case TTypedAddress::TKind::NotAnAddress:
      SetStatusPanel0(NotAnAddressText(text));
      return;
    case TTypedAddress::TKind::FixedUp:
      SetURLText(typed.Address);
      break;
    case TTypedAddress::TKind::AsTyped:
      break;
  }
  if (!WVBrowser1.Navigate(typed.Address)) SetStatusPanel0(NotAnAddressText(typed.Address));
}

std::string TQuilletFrm::NotAnAddressText(const std::string& aText) {
  return "\"" + aText + "\" is not an address that can be opened";
}
void TQuilletFrm::BackBtnClick() { WVBrowser1.GoBack(); }
void TQuilletFrm::ForwardBtnClick() { WVBrowser1.GoForward(); }
void TQuilletFrm::ReloadBtnClick() { WVBrowser1.Refresh(); }
void TQuilletFrm::StopBtnClick() { WVBrowser1.Stop(); }

// Reload and Stop are opposites: only one is usable at a time. The keyboard follows these states
// as well, because HandleShortcut runs a button's handler only while it is sensitive: F5 does
// nothing during a load, and Esc with no load running goes on to the page.
void TQuilletFrm::UpdateNavButtons(bool aIsNavigating) {
  BackBtn->set_sensitive(WVBrowser1.CanGoBack());
  ForwardBtn->set_sensitive(WVBrowser1.CanGoForward());
  ReloadBtn->set_sensitive(!aIsNavigating);
  StopBtn->set_sensitive(aIsNavigating);
}

// Setting FGetHeaders arms the capture for one response: the next one to arrive replaces FHeaders
// and clears the flag, so later images or scripts do not overwrite the page's headers.
void TQuilletFrm::WVBrowser1NavigationStarting() {
  FGetHeaders = true;
  UpdateNavButtons(true);
  SetStatusPanel0("Navigating...");
}

void TQuilletFrm::WVBrowser1NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs& aArgs) {
  const int code = aArgs.HttpStatusCode();
  UpdateNavButtons(false);
  SetStatusPanel0("Navigation completed. HTTP Status code: " + std::to_string(code));
}

// Overwrites the box even if the user is halfway through typing another address.
void TQuilletFrm::WVBrowser1SourceChanged() { SetURLText(WVBrowser1.Source()); }

void TQuilletFrm::WVBrowser1DocumentTitleChanged() { SetCaption("Quillet + " + WVBrowser1.DocumentTitle()); }

// Shares panel 0 with the navigation messages; the last text written stays.
void TQuilletFrm::WVBrowser1StatusBarTextChanged() { SetStatusPanel0(WVBrowser1.StatusBarText()); }

// Quick links. "Rendimientos" opens the yield calculator and "Calculadora" the
// credit simulator: the captions and pages pair up exactly so.
void TQuilletFrm::R1Click() {
  WVBrowser1.Navigate(
      "https://www.nafin.com/portalnf/content/herramientas-de-negocio/calculadora-de-rendimientos/"
      "calculadora-de-rendimientos.do");
}
void TQuilletFrm::C1Click() {
  WVBrowser1.Navigate(
      "https://www.nafin.com/portalnf/content/herramientas-de-negocio/simulador-de-creditos/"
      "simulador-de-creditos.do");
}
void TQuilletFrm::S1Click() { WVBrowser1.Navigate("https://www.tavrelo.com/simulador/"); }
void TQuilletFrm::C2Click() { WVBrowser1.Navigate("https://www.cetesdirecto.com/SSOSVD_wls/"); }
void TQuilletFrm::P1Click() { WVBrowser1.Navigate("https://negocios.prestapp.mx/?m=true"); }
void TQuilletFrm::F1Click() { WVBrowser1.Navigate("https://www.gob.mx/gobmx/sgst/"); }
void TQuilletFrm::G1Click() { WVBrowser1.Navigate(GoogleURL); }
