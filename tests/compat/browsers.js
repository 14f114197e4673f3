// The two engines that show the operator's pages, as browserslist queries.
module.exports = [
    // The Windows WebBrowser control in its newest document mode: IE 11's
    // edge mode, the most it can give (the installer and the pages ask for it).
    "ie 11",
    // WebKitGTK, which the Linux launcher loads: Debian 12 ships 2.50, built
    // from the same WebKit as Safari 26.0. The compatibility data know WebKit
    // only through Safari, so Safari 26.0 stands for it.
    "safari 26.0",
];
