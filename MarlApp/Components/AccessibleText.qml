import QtQuick

// Text that a screen reader reads: Qt Quick leaves a plain Text out of the accessible tree, so
// every text that carries meaning (titles, values, descriptions, notices) is one of these. A
// title says `heading: true`. Its text is plain: a string that looks like markup is shown as the
// characters it holds. A use that styles its own words says `textFormat` and gives escaped text;
// styled or rich text is read without its markup.
Text {
    property bool heading: false
    textFormat: Text.PlainText
    readonly property string readableText: textFormat === Text.PlainText || !/[<&]/.test(text)
        ? text
        : text.replace(/<br\s*\/?>/gi, " ").replace(/<[^>]*>/g, "").replace(/&nbsp;/g, " ")
              .replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&#39;/g, "'")
              .replace(/&amp;/g, "&")

    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: readableText
}
