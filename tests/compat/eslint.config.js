// Page scripts: only the language of ES5 (the Windows control's newest
// document mode, IE 11, knows no later syntax or built-ins) and only the
// browser interfaces that both page engines of browsers.js have.
const compat = require("eslint-plugin-compat");
const esx = require("eslint-plugin-es-x");
const html = require("eslint-plugin-html");
const browsers = require("./browsers");

module.exports = [
    {
        files: ["**/*.html", "**/*.js"],
        plugins: { compat, "es-x": esx, html },
        // Parse any syntax, so that a newer feature is reported by name
        // rather than as a parse error.
        languageOptions: { ecmaVersion: "latest", sourceType: "script" },
        // A page cannot switch the check off for itself.
        linterOptions: { noInlineConfig: true },
        settings: { browsers },
        rules: {
            ...esx.configs["flat/restrict-to-es5"].rules,
            "compat/compat": "error",
        },
    },
];
