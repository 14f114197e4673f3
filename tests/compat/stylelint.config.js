// Page styles: only the features that both page engines of browsers.js
// support fully; a partly supported feature counts as missing.
const browsers = require("./browsers");

module.exports = {
    plugins: ["stylelint-no-unsupported-browser-features"],
    overrides: [{ files: ["**/*.html"], customSyntax: "postcss-html" }],
    rules: {
        "plugin/no-unsupported-browser-features": [true, {
            browsers,
            // These two are reported for every use of their property, while
            // IE 11 lacks only the newer values; the rule below checks those.
            ignore: ["css-overflow", "mdn-text-decoration-shorthand"],
            severity: "error",
        }],
        // The values of those two properties that IE 11 has (CSS 2.1's):
        // not overflow's two-value form or "clip", nor a text-decoration
        // with a style or colour.
        "declaration-property-value-allowed-list": [{
            "/^overflow(-x|-y)?$/": ["visible", "hidden", "scroll", "auto"],
            "text-decoration": ["none", "/^(underline|overline|line-through)( (underline|overline|line-through))*$/"],
        }, { severity: "error" }],
    },
};
