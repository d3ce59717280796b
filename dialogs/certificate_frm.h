// The "Certificate" window: who the page shown really talks to. Non-modal;
// it follows the page while open. When the page was refused for its
// certificate it offers to trust exactly that certificate for that host.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include "certificates/certificate.h"
#include "engine/live_objects.h"
#include "engine/wv_browser.h"
#include "toolkit/services.h"
#include "toolkit/tool_window.h"

class TCertificateFrm : public TToolWindow, public TLiveObjects<TCertificateFrm> {
 public:
  TCertificateFrm(TWVBrowser& aBrowser, TToolkitServices& aServices, TSaveDialog& aSaveDialog);

  // Reads the page's certificate again; the window shows it.
  void Refresh();
  const TPageCertificate& Shown() const { return FShown; }

  // What the window shows, as text: the lines above the certificates, and a
  // field of one certificate of the chain (0 is the leaf) by its caption.
  std::vector<std::string> Notes() const;
  std::string Field(std::size_t aCertificate, const std::string& aCaption) const;
  std::size_t Certificates() const { return FFields.size(); }

  // The trust offer of a refused page: the button asks for a confirmation
  // first; only its confirmation trusts.
  bool TrustOffered() const;
  std::string TrustCaption() const;
  void TrustClick();
  bool ConfirmationShown() const;
  void ConfirmTrustClick();
  void CancelTrustClick();
  bool Remember() const;
  void SetRemember(bool aRemember);
  void ForgetClick();
  // The leaf, or with aWholeChain every certificate, as PEM.
  void SaveClick(bool aWholeChain);

 protected:
  // Each showing reads the page's certificate again.
  void BeforeShow() override { Refresh(); }
  // The window's result line says it.
  void ShowSaveError(const std::string& aText) override { FResult.set_text(aText); }

 private:
  void Build();
  void ShowPage();
  void AddNote(const std::string& aText, const char* aCssClass = nullptr);
  void AddCertificate(const TCertificateInfo& aInfo, std::size_t aIndex);
  void SaveChainClick() { SaveClick(FWholeChain.get_active()); }

  TWVBrowser& FBrowser;
  TToolkitServices& FServices;
  TSaveDialog& FSaveDialog;
  TPageCertificate FShown;
  std::vector<std::string> FNotes;
  std::vector<std::vector<std::pair<std::string, std::string>>> FFields;

  Gtk::Box FRoot{Gtk::Orientation::VERTICAL};
  Gtk::Box FContent{Gtk::Orientation::VERTICAL};
  Gtk::Box FTrustBox{Gtk::Orientation::VERTICAL};
  Gtk::Label FWarning;
  Gtk::Box FTrustRow{Gtk::Orientation::HORIZONTAL};
  Gtk::Button FTrust;
  Gtk::CheckButton FRemember{"Remember"};
  Gtk::Box FConfirmRow{Gtk::Orientation::HORIZONTAL};
  Gtk::Label FConfirmText;
  Gtk::Button FConfirm{"Trust"};
  Gtk::Button FCancel{"Cancel"};
  Gtk::Box FButtons{Gtk::Orientation::HORIZONTAL};
  Gtk::Button FSave{"Save certificate..."};
  Gtk::CheckButton FWholeChain{"Whole chain"};
  Gtk::Button FForget{"Forget trusted certificates"};
  Gtk::Button FClose{"Close"};
  Gtk::Label FResult;
};
