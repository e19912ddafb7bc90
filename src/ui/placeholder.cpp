namespace tavrelin { void uiPlaceholder() {} }
