' Creates QelImport.Import by its ProgID and calls it once; echoes the error number
' and the result, so a missing class shows as 429.
On Error Resume Next
Dim o, r
Set o = CreateObject("QelImport.Import")
If Err.Number <> 0 Then
    WScript.Echo "create " & Err.Number
    WScript.Quit 1
End If
r = o.Import(0)
WScript.Echo "call " & Err.Number & " " & CStr(r)
