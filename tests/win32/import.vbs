' QelImport.Import from a VBScript host. A run-time error ends cscript with status 0
' and no word, so every call is checked through Err and the findings go to a file.
Option Explicit
On Error Resume Next

Dim fso, out, o, r
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(0), True, True)

Sub Report(name, actual)
    out.WriteLine name & ": " & actual
End Sub

Set o = CreateObject("QelImport.Import")
Report "create", Err.Number & " " & TypeName(o)
Err.Clear

r = o.Import(0)
Report "Import(0)", Err.Number & " " & TypeName(r) & " " & CStr(r)
Err.Clear

r = o.Import(4)
Report "Import(4)", Err.Number & " " & TypeName(r) & " " & CStr(r)
Err.Clear

r = o.Import()
Report "Import()", Err.Number & " " & Err.Source
Err.Clear

r = o.Import(1, 2, 3)
Report "Import(1, 2, 3)", Err.Number
Err.Clear

o.NoSuchMember 1
Report "unknown member", Err.Number
Err.Clear

' A Dictionary of the container library passes as the extension; type 0 returns at once.
' (cscript reads the script in the ANSI code page: the Chinese texts come from a
' UTF-16 file, one per line.)
Dim d, keyName, person, texts
Set texts = fso.OpenTextFile(WScript.Arguments(1), 1, False, -1)
keyName = texts.ReadLine
person = texts.ReadLine
texts.Close
Set d = CreateObject("NVX.Dictionary")
d.SetValue keyName, person
r = o.Import(0, d)
Report "Import(0, Dictionary)", Err.Number & " " & CStr(r) & " " & d.Count & " " & d.Value(keyName)
Err.Clear

' Any other object answering a Dictionary's members is accepted the same way; an
' object that does not (the scripting runtime's dictionary has no SetValue) is not.
Dim s
Set s = New HostDictionary
r = o.Import(0, s)
Report "Import(0, host's dictionary)", Err.Number & " " & CStr(r)
Err.Clear
Set s = CreateObject("Scripting.Dictionary")
r = o.Import(0, s)
Report "Import(0, not a dictionary)", Err.Number
Err.Clear

Dim v, c
Set v = CreateObject("NVX.Vector")
c = v.Add(d)
Report "Vector", Err.Number & " " & c & " " & v.Count & " " & v.Item(1).Value(keyName) & " " & v.Clone().Count
Err.Clear

Set o = Nothing
out.Close
WScript.Quit 0

Class HostDictionary
    Private count_
    Public Sub SetValue(key, value)
        count_ = count_ + 1
    End Sub
    Public Property Get Count()
        Count = count_
    End Property
    Public Function Clone()
        Set Clone = New HostDictionary
    End Function
    Public Sub RemoveAll()
        count_ = 0
    End Sub
End Class
