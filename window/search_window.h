// The program's one window: prompt, entry, search button, notices and the
// result area, and the search action that fills the area.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "site/site_access.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

namespace osmerin {

class TextTags;

class SearchWindow {
  public:
    // `host` is the document site searched and `limits` bound its request;
    // only tests pass others.
    explicit SearchWindow(std::string host = siteHost, FetchLimits limits = {});
    ~SearchWindow();
    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    // The search action: lists the entries found for the typed number.
    void sigh();

    QWidget* const root;
    QLabel* const label;
    QLineEdit* const entry;
    QLabel* const labelend;
    QLabel* const mz;
    QTextEdit* const entryOUT;
    QPushButton* const button;

  private:
    std::string host_;
    FetchLimits limits_;
    std::unique_ptr<TextTags> tags_;
    bool lastPageWasLarge_ = false;
};

}  // namespace osmerin
