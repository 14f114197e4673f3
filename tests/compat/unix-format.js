// ESLint's results one problem a line, "file:line:column: message [rule]",
// as stylelint's unix formatter writes its own.
module.exports = (results) => results
    .flatMap((r) => r.messages.map((m) =>
        `${r.filePath}:${m.line}:${m.column}: ${m.message} [${m.ruleId || "parse"}]`))
    .join("\n");
