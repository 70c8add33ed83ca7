// List screens in a browser view: the small page first, its rows handed over by script once it
// has loaded, and later rows put in place without a reload (scroll position, search and ticked
// rows stay).
#pragma once

#include <QString>

namespace orvane {

class BrowserView;

// Loads the page and gives it the rows as soon as it has loaded. The script is the body of a
// function that hands the rows over and returns true, or returns false while the page is not
// ready for them (quote_list_set_data_script, say).
void show_list_screen(BrowserView *view, const QString &page_html, const QString &set_data_script);

// Gives the list shown in the view new rows: at once when its page has loaded, else as soon as it
// has. Nothing happens when the view shows no list page of show_list_screen any more.
void update_list_screen(BrowserView *view, const QString &set_data_script);

// Hands the list shown in the view a change of some rows (a patch script, same form as above); rows
// still waiting to be taken are handed over first. Nothing happens when the view shows no list page.
void patch_list_screen(BrowserView *view, const QString &patch_script);

// Whether the view shows (or is loading) a page of show_list_screen.
bool shows_list_screen(const BrowserView *view);

} // namespace orvane
